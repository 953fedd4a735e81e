#include "common/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsSpanishAndHighBytes) {
    const QString text = QStringLiteral("Información € “canción” ñÑ");
    const QByteArray bytes = toCp1252(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.indexOf('I') + 9]), 0xF3); // ó
    EXPECT_EQ(fromCp1252(bytes), text);
    EXPECT_EQ(toCp1252(QStringLiteral("日")), QByteArray("?"));
}

TEST(Cp1252, CaseFoldingCoversAccentedLetters) {
    EXPECT_EQ(cp1252ToUpper(toCp1252(QStringLiteral("álbum ñ"))), toCp1252(QStringLiteral("ÁLBUM Ñ")));
    EXPECT_EQ(cp1252CompareNoCase(toCp1252(QStringLiteral("Ñu")), toCp1252(QStringLiteral("ñU"))), 0);
    EXPECT_LT(cp1252CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(cp1252CompareNoCase("abcd", "ABC"), 0);
}
