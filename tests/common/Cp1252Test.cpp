/*
 * Tests the Windows-1252 conversions and the title encoding built on them. toCp1252 and fromCp1252
 * map one character to one byte, with '?' for characters outside the code page, and the case
 * helpers also fold accented letters. encodeTitle stores a title as Windows-1252 when that loses
 * nothing and cannot be misread as UTF-8, and as UTF-8 otherwise, optionally cut to a byte limit;
 * decodeTitle reads either form back.
 */
#include "common/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsSpanishAndHighBytes) {
    const QString text = QStringLiteral("Información € “canción” ñÑ");
    const QByteArray bytes = toCp1252(text);
    // Equal sizes show that every character, the euro sign and curly quotes included, became
    // exactly one byte.
    EXPECT_EQ(bytes.size(), text.size());
    // In Información the ó is nine characters after the I, so it must land at that offset as byte
    // 0xF3.
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.indexOf('I') + 9]), 0xF3); // ó
    EXPECT_EQ(fromCp1252(bytes), text);
    EXPECT_EQ(toCp1252(QStringLiteral("日")), QByteArray("?"));
}

TEST(Cp1252, CaseFoldingCoversAccentedLetters) {
    EXPECT_EQ(cp1252ToUpper(toCp1252(QStringLiteral("álbum ñ"))), toCp1252(QStringLiteral("ÁLBUM Ñ")));
    EXPECT_EQ(cp1252CompareNoCase(toCp1252(QStringLiteral("Ñu")), toCp1252(QStringLiteral("ñU"))), 0);
    EXPECT_LT(cp1252CompareNoCase("abc", "ABD"), 0);
    // A longer string that starts with the shorter one sorts after it, as with strcmp.
    EXPECT_GT(cp1252CompareNoCase("abcd", "ABC"), 0);
}

TEST(TitleBytes, EveryTextComesBackAndWindows1252StaysAsItWas) {
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes; // what is stored
    };
    const Case cases[] = {
        {"ascii", QStringLiteral("Tema 1"), "Tema 1"},
        {"spanish", QStringLiteral("Canción €"), "Canci\xf3n \x80"},
        {"cyrillic", QStringLiteral("Песня"), QStringLiteral("Песня").toUtf8()},
        {"japanese", QStringLiteral("夜に駆ける"), QStringLiteral("夜に駆ける").toUtf8()},
        {"mixed", QStringLiteral("Café – 東京"), QStringLiteral("Café – 東京").toUtf8()},
        // Windows-1252 bytes that would read as other valid UTF-8 are stored as UTF-8 instead.
        {"looks like utf-8", QStringLiteral("Ã©"), QStringLiteral("Ã©").toUtf8()},
        {"emoji", QStringLiteral("a🎵b"), QStringLiteral("a🎵b").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text must encode to exactly the listed bytes and decode back to itself.
        EXPECT_EQ(encodeTitle(c.text), c.bytes);
        EXPECT_EQ(decodeTitle(c.bytes), c.text);
    }
    // Bytes that are not UTF-8 read as Windows-1252, as every older file holds them.
    EXPECT_EQ(decodeTitle("D\xf3s \x93x\x94"), QStringLiteral("Dós “x”"));
}

TEST(TitleBytes, CutsFallBetweenCharacters) {
    // Ж has no Windows-1252 byte, so the title is UTF-8 at two bytes a character. A limit of 255
    // allows 127 whole characters, which is 254 bytes.
    const QString cyrillic = QString(200, QChar(0x0416)); // two bytes each in UTF-8
    const QByteArray cut = encodeTitle(cyrillic, 255);
    EXPECT_EQ(cut.size(), 254);
    EXPECT_EQ(decodeTitle(cut), QString(127, QChar(0x0416)));
    const QString emoji = QStringLiteral("ab") + QStringLiteral("🎵").repeated(100);
    // Two bytes for ab plus four for one emoji make 6; a second emoji would make 10, which is over
    // the limit of 9.
    const QByteArray cutEmoji = encodeTitle(emoji, 9); // "ab" and one four-byte character
    EXPECT_EQ(decodeTitle(cutEmoji), QStringLiteral("ab🎵"));
    EXPECT_EQ(encodeTitle(QString(300, QLatin1Char('n')), 255), QByteArray(255, 'n'));
    // ñandú fits Windows-1252, so the three allowed bytes are ñ as 0xF1, then a and n.
    EXPECT_EQ(encodeTitle(QStringLiteral("ñandú"), 3), QByteArray("\xf1\x61n"));
    EXPECT_EQ(encodeTitle(QStringLiteral("ab🎵"), 3), QByteArray("ab")); // never half a character
    EXPECT_EQ(encodeTitle(QStringLiteral("ab"), 0), QByteArray());
}
