/*
 * Generates reproducible made-up songs. The constructor builds a 3,000-word vocabulary from a
 * seeded Mersenne Twister, and every later call to word, file, files or searchText draws from that
 * same generator, so the output depends on the seed and on the order of calls. uploadText only
 * formats the files it is given.
 */
#include "BenchData.h"

#include "common/Cp1252.h"

BenchData::BenchData(unsigned seed) : random_(seed) {
    static const char* const onsets[] = {"b", "c", "d", "f", "g", "l", "m", "n", "p", "r", "s", "t", "v", "ch", "br", "tr"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u", "ia", "ue"};
    std::uniform_int_distribution<int> syllables(2, 4);
    // Each word joins 2 to 4 onset-vowel syllables, so it is 2 to 12 letters long, with its first
    // letter upper-cased.
    for (int i = 0; i < 3000; ++i) {
        QString w;
        const int n = syllables(random_);
        for (int s = 0; s < n; ++s) {
            w += QLatin1String(onsets[random_() % std::size(onsets)]);
            w += QLatin1String(vowels[random_() % std::size(vowels)]);
        }
        w[0] = w[0].toUpper();
        words_.append(w);
    }
}

QString BenchData::word() { return words_[int(random_() % words_.size())]; }

SharedFile BenchData::file() {
    SharedFile f;
    f.titulo = word() + QLatin1Char(' ') + word() + QLatin1Char(' ') + word();
    f.autor = word() + QLatin1Char(' ') + word();
    f.nombre = f.autor + QLatin1String(" - ") + f.titulo + QLatin1String(".mp3");
    f.tamanio = 1000000 + qint64(random_() % 9000000);
    f.tipo = QStringLiteral("mp3");
    return f;
}

QList<SharedFile> BenchData::files(int count) {
    QList<SharedFile> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(file());
    return list;
}

QByteArray BenchData::uploadText(const QList<SharedFile>& files) {
    QByteArray text;
    for (const SharedFile& f : files)
        text += toCp1252(f.nombre) + '\a' + QByteArray::number(f.tamanio) + '\a' + toCp1252(f.titulo) + '\a' +
                toCp1252(f.autor) + "\a0\r\n";
    return text;
}

QString BenchData::searchText(int length) {
    QString title;
    // Redraws two-word titles until one has at least length + 2 characters; the start then falls
    // in 0 to size − length, e.g. a 14-character title and length 10 give a start of 0 to 4.
    while (title.size() < length + 2)
        title = word() + QLatin1Char(' ') + word();
    const int from = int(random_() % (title.size() - length + 1));
    return title.mid(from, length);
}
