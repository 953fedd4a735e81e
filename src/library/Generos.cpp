/*
 * Genre table indexed by genre number, with conversion both ways. genreName maps a number in range
 * to its name. genreNumber accepts "(n)", a bare number, a table name or an alias, the names in
 * any letter case, and gives kNoGenre for anything else.
 */
#include "library/Generos.h"

// The position is the genre number: Generos[0] is "Blues" and Generos[17] is "Rock".
const std::array<const char*, kGenreCount> Generos = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Otro", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Pop instrumental",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};

QString genreName(int number) {
    if (number < 0 || number >= kGenreCount)
        return {};
    return QString::fromUtf8(Generos[std::size_t(number)]);
}

namespace {

// The names of the published list where this table says it otherwise.
struct GenreAlias {
    const char* name;
    unsigned char number;
};
// "Other" reaches 12, which the table calls "Otro". "Psychedelic" reaches the table's
// "Psychadelic" at 67.
constexpr GenreAlias kAliases[] = {{"Other", 12}, {"Instrumental Pop", 46}, {"Psychedelic", 67}};

// Numbers outside the table, such as 200 or -1, give kNoGenre.
unsigned char numberOrNone(int number) {
    return number >= 0 && number < kGenreCount ? static_cast<unsigned char>(number) : kNoGenre;
}

} // namespace

unsigned char genreNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kNoGenre;
    bool isNumber = false;
    // "(17)Rock" reads the 17 between the parentheses. "()" and "(abc)" do not parse here and go
    // on to the tests below.
    if (t.startsWith(QLatin1Char('('))) {
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        const int n = close > 1 ? t.mid(1, close - 1).toInt(&isNumber) : 0;
        if (isNumber)
            return numberOrNone(n);
    }
    // A bare number such as "17" is taken as it stands. Out-of-range numbers become kNoGenre and
    // are not looked up by name.
    const int n = t.toInt(&isNumber);
    if (isNumber)
        return numberOrNone(n);
    // Table names are tried before aliases, so "pop instrumental" matches 46 through the table.
    for (int i = 0; i < kGenreCount; ++i)
        if (t.compare(QString::fromUtf8(Generos[std::size_t(i)]), Qt::CaseInsensitive) == 0)
            return static_cast<unsigned char>(i);
    for (const GenreAlias& a : kAliases)
        if (t.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0)
            return a.number;
    return kNoGenre;
}
