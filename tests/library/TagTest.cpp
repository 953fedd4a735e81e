/*
 * Tests how ID3v1 tags are read, both by LeeCancion, which fills a TmCancion with text, and by
 * TID3::LeeTag, which keeps the raw bytes. It also covers writing a tag block with GrabaTag and
 * looking up genre names. Last, it checks the FormateaTitulo codes and titleFormat numbers that
 * turn a song into a caption. Tag blocks come from id3v1Block and go at the end of filler files.
 */
#include "support/ToneFiles.h"
#include "library/Generos.h"
#include "library/TID3.h"
#include "library/TitleFormat.h"
#include "library/TmCancion.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Takes the fields in block order, with the genre last.
QByteArray tagBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
                    const QByteArray& comment, unsigned char genre) {
    return id3v1Block({title, artist, album, year, comment, genre});
}

} // namespace

TEST(Id3, FieldsEndAtTheirFirstZeroAndAreStripped) {
    TempFolder dir;
    // Fills the whole 30-byte ID3v1 title field with no zero after it, so the reader must stop at
    // the field's end.
    const QByteArray thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"; // 30 bytes, no zero after it
    ASSERT_EQ(thirty.size(), 30);
    // The artist stops at its NUL, which leaves "Ar"; the album loses its leading spaces and tab
    // and its trailing space and 0x01.
    QByteArray block = tagBlock(thirty, QByteArray("Ar\0tista", 8), "  \tAlbum \x01", "2001", "Com", 17);
    const QString path = dir.write(QStringLiteral("a.mp3"), QByteArray(1000, 'm') + block);

    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    EXPECT_EQ(c.Archivo, path);
    EXPECT_EQ(c.Titulo, QString::fromLatin1(thirty));
    EXPECT_EQ(c.Artista, QStringLiteral("Ar"));
    EXPECT_EQ(c.Album, QStringLiteral("Album"));
    EXPECT_EQ(c.Anio, QStringLiteral("2001"));
    EXPECT_EQ(c.Comentario, QStringLiteral("Com"));
    EXPECT_EQ(c.Genero, 17);
    EXPECT_FALSE(c.EsOgg);
    EXPECT_FALSE(c.SoloLectura);

    TID3 id3;
    // LeeTag returns 128, the size of the block it found, and keeps each field as bytes.
    EXPECT_EQ(id3.LeeTag(path), 128);
    EXPECT_EQ(id3.Titulo, thirty);
    EXPECT_EQ(id3.Artista, "Ar");
    EXPECT_EQ(id3.Album, "Album");
}

TEST(Id3, FilesWithoutATag) {
    TempFolder dir;
    TmCancion c;
    // Untagged but long enough: readable, empty, no genre.
    EXPECT_TRUE(LeeCancion(dir.write(QStringLiteral("sin.mp3"), QByteArray(500, 'x')), c));
    EXPECT_TRUE(c.Titulo.isEmpty());
    EXPECT_EQ(c.Genero, 255);
    // Shorter than a block, and missing: not readable.
    EXPECT_FALSE(LeeCancion(dir.write(QStringLiteral("corto.mp3"), QByteArray(127, 'x')), c));
    EXPECT_FALSE(LeeCancion(dir.file(QStringLiteral("nada.mp3")), c));
    EXPECT_EQ(c.Archivo, dir.file(QStringLiteral("nada.mp3")));

    TID3 id3;
    // A read that finds no tag clears fields left from an earlier read and returns 0.
    id3.Titulo = "viejo";
    EXPECT_EQ(id3.LeeTag(dir.file(QStringLiteral("sin.mp3"))), 0);
    EXPECT_TRUE(id3.Titulo.isEmpty());
    EXPECT_EQ(id3.LeeTag(dir.file(QStringLiteral("nada.mp3"))), 0);
}

TEST(Id3, GenreNumbersBeyondTheTableMeanNone) {
    // Names run up to number 79; from 80 up, 255 included, the name is empty.
    EXPECT_EQ(genreName(0), QStringLiteral("Blues"));
    EXPECT_EQ(genreName(12), QStringLiteral("Otro"));
    EXPECT_EQ(genreName(46), QStringLiteral("Pop instrumental"));
    EXPECT_EQ(genreName(67), QStringLiteral("Psychadelic"));
    EXPECT_EQ(genreName(79), QStringLiteral("Hard Rock"));
    EXPECT_TRUE(genreName(80).isEmpty());
    EXPECT_TRUE(genreName(255).isEmpty());
}

TEST(Id3, GrabaTagAppendsOnceThenRewritesInPlace) {
    TempFolder dir;
    const QString path = dir.write(QStringLiteral("s.mp3"), QByteArray(1000, 'm'));
    // The first write appends 128 bytes to the 1000-byte file, which makes 1128; the second write
    // finds that block and writes over it.
    EXPECT_TRUE(GrabaTag(path, tagBlock("Uno", "", "", "", "", 3)));
    EXPECT_EQ(QFileInfo(path).size(), 1128);
    EXPECT_TRUE(GrabaTag(path, tagBlock("Dos", "Yo", "", "", "", 255)));
    EXPECT_EQ(QFileInfo(path).size(), 1128);
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    EXPECT_EQ(c.Titulo, QStringLiteral("Dos"));
    EXPECT_EQ(c.Artista, QStringLiteral("Yo"));
    EXPECT_EQ(c.Genero, 255);
    // The bytes ahead of the tag are left as they were.
    EXPECT_EQ(dir.read(QStringLiteral("s.mp3")).left(1000), QByteArray(1000, 'm'));

    EXPECT_THROW(GrabaTag(dir.file(QStringLiteral("no/existe.mp3")), tagBlock("", "", "", "", "", 0)),
                 std::runtime_error);
}

TEST(Id3, GrabaTagOnAMissingFileCreatesNothing) {
    TempFolder dir;
    const QString path = dir.write(QStringLiteral("gone.mp3"), QByteArray(300, 'm'));
    ASSERT_TRUE(QFile::remove(path));
    try {
        GrabaTag(path, tagBlock("Uno", "", "", "", "", 3));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message names the path, and no file is created.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("No se puede escribir el archivo %1: el archivo no existe.").arg(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Id3, ReadOnlyFileIsReported) {
    TempFolder dir;
    const QString path = dir.write(QStringLiteral("ro.mp3"), QByteArray(200, 'x'));
    // Read-only permissions show up as SoloLectura, and 200 untagged bytes are enough to read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    EXPECT_TRUE(c.SoloLectura);
}

TEST(TitleFormatting, CodesAndTheTextAroundThem) {
    TmCancion untagged;
    // Without tags, the title falls back to the file name, the artist to "Sin artista" and the
    // album to "Sin álbum".
    untagged.Archivo = QStringLiteral("/musica/rock/a.mp3");
    TmCancion tagged = untagged;
    tagged.Titulo = QStringLiteral("Título");
    tagged.Artista = QStringLiteral("Artista");
    tagged.Album = QStringLiteral("Disco");

    // %004 is the file name, %005 is its folder with a trailing slash, and %000 gives a single %.
    // Unknown codes, %% and codes with fewer than three digits are left as written; only three
    // digits are read, so "%0011" becomes the title followed by "1".
    const struct {
        const char* format;
        const TmCancion& song;
        QString expected;
    } cases[] = {
        {"%002 - %001", untagged, QStringLiteral("Sin artista - a.mp3")},
        {"%003", untagged, QStringLiteral("Sin álbum")},
        {"%002 - %001 - %003", tagged, QStringLiteral("Artista - Título - Disco")},
        {"%004|%005", tagged, QStringLiteral("a.mp3|/musica/rock/")},
        {"100%000", tagged, QStringLiteral("100%")},
        {"%abc%009%", tagged, QStringLiteral("%abc%009%")},
        {"x%0011", tagged, QStringLiteral("xTítulo1")},
        {"%%001", tagged, QStringLiteral("%%001")},
        {"fin %01", tagged, QStringLiteral("fin %01")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormateaTitulo(QString::fromUtf8(c.format), c.song), c.expected) << c.format;
}

TEST(TitleFormatting, FormatNumbersGiveTemplateAndCaption) {
    // Formats 0 to 6 each have their own template and caption, and 7 and -1 fall back to the ones
    // for format 2.
    const struct {
        int formato;
        const char* plantilla;
        const char* caption;
    } cases[] = {
        {0, "%003", "Álbum"},
        {1, "%002", "Artista"},
        {2, "%002 - %001", "Artista - Titulo"},
        {3, "%002 - %001 - %003", "Artista - Titulo - Álbum"},
        {4, "%004", "Archivo"},
        {5, "%001", "Titulo"},
        {6, "%001 - %003", "Titulo - Álbum"},
        {7, "%002 - %001", "Artista - Titulo"},
        {-1, "%002 - %001", "Artista - Titulo"},
    };
    for (const auto& c : cases) {
        const TitleFormat f = titleFormat(c.formato);
        EXPECT_EQ(f.plantilla, QString::fromUtf8(c.plantilla)) << c.formato;
        EXPECT_EQ(f.caption, QString::fromUtf8(c.caption)) << c.formato;
    }
}
