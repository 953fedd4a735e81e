// ID3v2 tags and FLAC comments, written by TagLib or by hand, as the playlists and the explorer read them.
#include "library/AgregaCanciones.h"
#include "library/FolderScan.h"
#include "library/Generos.h"
#include "library/PlaylistModel.h"
#include "library/TID3.h"
#include "library/TitleFormat.h"
#include "library/TmCancion.h"
#include "support/TaggedFiles.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Fields run title, artist, album, year, genre, comment, track; the accents and ñ check that
// non-ASCII text survives each encoding, and the genre "(17)" and track "3/12" are forms the
// readers must turn into numbers.
const NewerTagTexts kTexts = {QStringLiteral("Canción de prueba"), QStringLiteral("Artista ñandú"),
                              QStringLiteral("Álbum"),             QStringLiteral("2001"),
                              QStringLiteral("(17)"),              QStringLiteral("Comentario"),
                              QStringLiteral("3/12")};

// Writes a 0.3 s tone MP3 with id3v1Title passed on as its ID3v1 title, and returns an empty
// string if writing fails so the caller's later checks fail.
QString toneMp3(const TempFolder& dir, const QString& name, const QByteArray& id3v1Title = {}) {
    const QString path = dir.file(name);
    ToneSpec spec;
    spec.seconds = 0.3;
    spec.title = id3v1Title;
    return writeToneMp3(path, spec) ? path : QString();
}

// The genre text "(17)" must come out as 17 and the track "3/12" as 3, the number before the
// slash.
void expectTexts(const TmCancion& c) {
    EXPECT_EQ(c.Titulo, kTexts.title);
    EXPECT_EQ(c.Artista, kTexts.artist);
    EXPECT_EQ(c.Album, kTexts.album);
    EXPECT_EQ(c.Anio, QStringLiteral("2001"));
    EXPECT_EQ(c.Genero, 17);
    EXPECT_EQ(c.Comentario, QStringLiteral("Comentario"));
    EXPECT_EQ(c.Pista, 3);
}

} // namespace

TEST(NewerTags, Id3v2OnlyInEveryVersionFillsTheSongAndItsPlaylistRow) {
    TempFolder dir;
    const QString v23 = toneMp3(dir, QStringLiteral("v23.mp3"));
    ASSERT_TRUE(writeId3v2Tag(v23, 3, kTexts, 1)); // UTF-16
    const QString v24 = toneMp3(dir, QStringLiteral("v24.mp3"));
    ASSERT_TRUE(writeId3v2Tag(v24, 4, kTexts, 3)); // UTF-8
    QFile tone(toneMp3(dir, QStringLiteral("tone.mp3")));
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    // The v2.2 file is built by hand: the bytes of id3v22Tag are placed before the whole of a
    // plain tone MP3.
    const QString v22 = dir.write(QStringLiteral("v22.mp3"), id3v22Tag(kTexts) + tone.readAll());

    for (const QString& path : {v23, v24, v22}) {
        SCOPED_TRACE(path.toStdString());
        TmCancion c;
        ASSERT_TRUE(LeeCancion(path, c));
        expectTexts(c);
        TID3 reader;
        // Both readers are checked on each file: LeeCancion for the song record and
        // FolderScan::readTags for the explorer listing.
        const ExplorerTags listed = FolderScan::readTags(path, reader);
        EXPECT_EQ(listed.titulo, kTexts.title);
        EXPECT_EQ(listed.artista, kTexts.artist);
        EXPECT_EQ(listed.album, kTexts.album);
    }

    // Titled with the playlist's template, and still so after the list is saved and read back.
    PlaylistModel list;
    list.setDataFolder(dir.path());
    AgregaCanciones(list, QStringList({v23, v24, v22}));
    // Every row's caption is expected as artist, a dash and title.
    const QString caption = kTexts.artist + QStringLiteral(" - ") + kTexts.title;
    list.saveToFile(dir.file(QStringLiteral("PList1.dat")));
    PlaylistModel again;
    again.setDataFolder(dir.path());
    // Loading into a separate model checks that the captions survive the save and load round trip.
    again.loadFromFile(dir.file(QStringLiteral("PList1.dat")));
    ASSERT_EQ(again.count(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.item(row).caption, caption);
        EXPECT_EQ(again.item(row).caption, caption);
    }
}

TEST(NewerTags, AnId3v1TitleComesFirst) {
    TempFolder dir;
    // This file carries an ID3v1 title as well as the full ID3v2 tag.
    const QString both = toneMp3(dir, QStringLiteral("both.mp3"), "Titulo uno");
    ASSERT_TRUE(writeId3v2Tag(both, 3, kTexts, 1));
    TmCancion c;
    ASSERT_TRUE(LeeCancion(both, c));
    EXPECT_EQ(c.Titulo, QStringLiteral("Titulo uno"));
    // Artist and track stay empty and zero, so the ID3v2 frames are not merged into the ID3v1
    // data.
    EXPECT_TRUE(c.Artista.isEmpty());
    EXPECT_EQ(c.Pista, 0);
    TID3 reader;
    EXPECT_EQ(FolderScan::readTags(both, reader).titulo, QStringLiteral("Titulo uno"));
}

TEST(NewerTags, ATagReachingPastTheFileEndIsNoTag) {
    TempFolder dir;
    QFile tone(toneMp3(dir, QStringLiteral("tone.mp3")));
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    const QByteArray body = tone.readAll();
    QByteArray tag = id3v22Tag(kTexts);
    tag[3] = 3;                           // claims to be 2.3
    tag.replace(6, 4, "\x7f\x7f\x7f\x7f"); // and 256 MB long
    const QString path = dir.write(QStringLiteral("roto.mp3"), tag + body);
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    EXPECT_TRUE(c.Titulo.isEmpty());
    // With no usable tag, the %001 template yields the bare file name.
    EXPECT_EQ(FormateaTitulo(QStringLiteral("%001"), c), QStringLiteral("roto.mp3"));
    TID3 reader;
    EXPECT_TRUE(FolderScan::readTags(path, reader).titulo.isEmpty());
}

// Only the head of a large tag is read: its texts come before a big private frame cut short there.
TEST(NewerTags, ALargeTagIsReadFromItsHead) {
    TempFolder dir;
    // mid(10) drops the 10-byte ID3v2 header, keeping only the text frames so a new header can
    // cover the added frame.
    QByteArray frames = id3v23Tag(kTexts.title, kTexts.artist, kTexts.album, 0).mid(10);
    const int big = 600 * 1024;
    // The PRIV frame is a 4-byte id, a size of 0x00096000 = 614400 = big bytes, 2 flag bytes, then
    // the payload, making the tag larger than 600 KB.
    frames += QByteArray("PRIV") + QByteArray::fromHex("00096000") + QByteArray(2, '\0') + QByteArray(big, 'p');
    QByteArray header("ID3\x03\x00\x00", 6);
    // The tag size goes into four 7-bit bytes, most significant first, as the ID3v2 header
    // requires.
    for (int shift : {21, 14, 7, 0})
        header += char((frames.size() >> shift) & 0x7f);
    // 400 zero bytes follow the tag in place of audio.
    const QString path = dir.write(QStringLiteral("grande.mp3"), header + frames + QByteArray(400, '\0'));
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    // Title and album come before the private frame, so they are read even though only the head of
    // the tag is taken.
    EXPECT_EQ(c.Titulo, kTexts.title);
    EXPECT_EQ(c.Album, kTexts.album);
}

TEST(NewerTags, FlacCommentsAreListedAndAdded) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("tono.FLAC"));
    writeSamples(QFile::encodeName(path).toStdString(), toneSamples(44100, 2, 0.3, 440), 44100, 2,
                 SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    NewerTagTexts texts = kTexts;
    // FLAC comments carry the genre as a name and the track as a bare number; expectTexts still
    // wants 17 and 3, so "rock" is mapped through the genre table.
    texts.genre = QStringLiteral("rock");
    texts.track = QStringLiteral("3");
    ASSERT_TRUE(writeFlacComments(path, texts));
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    expectTexts(c);
    // The extension check ignores case for .FLAC but does not accept the shortened .fla.
    EXPECT_TRUE(isExplorerSong(QStringLiteral("tono.FLAC")));
    EXPECT_FALSE(isExplorerSong(QStringLiteral("tono.fla")));
    TID3 reader;
    EXPECT_EQ(FolderScan::readTags(path, reader).titulo, kTexts.title);
    PlaylistModel list;
    list.setDataFolder(dir.path());
    AgregaCanciones(list, QStringList({path}));
    // Added to a playlist, the FLAC song gets the same artist-dash-title caption as the MP3s.
    EXPECT_EQ(list.item(0).caption, kTexts.artist + QStringLiteral(" - ") + kTexts.title);
}

TEST(NewerTags, GenreTextsMapOntoTheTable) {
    const struct {
        const char* text;
        int number;
    } cases[] = {{"(17)", 17}, {"17", 17},       {"(17)Rock", 17},         {"Rock", 17},  {"hard rock", 79},
                 {"Other", 12}, {"Otro", 12},    {"Instrumental Pop", 46}, {"(80)", 255}, {"(RX)", 255},
                 {"Synthpop", 255}, {"", 255}};
    // genreNumber accepts a parenthesised or bare number, a number followed by a name, and a name
    // in any case or in Spanish ("Otro"); numbers or names it does not accept, and empty text,
    // give 255.
    for (const auto& c : cases)
        EXPECT_EQ(genreNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}
