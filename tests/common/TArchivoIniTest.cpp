/*
 * Tests TArchivoIni, a store of name=value lines read from and written to bytes or a file. Reads
 * find names without regard to case and fall back to the given default when the key is missing or
 * the value does not parse. Writes replace the first matching line or append a new one. Saving
 * sorts the lines without case and ends each one with CR LF, keeping lines that have no '='.
 */
#include "common/TArchivoIni.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Builds a store straight from the text, with no file involved.
TArchivoIni iniOf(const QByteArray& text) {
    TArchivoIni ini;
    ini.fromBytes(text);
    return ini;
}

struct IntCase {
    const char* file;
    const char* name;
    int def;
    int expected;
};

TEST(TArchivoIni, IntegerReads) {
    const IntCase cases[] = {
        {"Cancion1=3\r\n", "Cancion1", -1, 3},
        {"cancion1=3\r\n", "CANCION1", -1, 3},          // names ignore case
        {"Cancion1=abc\r\n", "Cancion1", -1, -1},       // not a number: the default
        {"Cancion1=\r\n", "Cancion1", -1, -1},          // empty: the default
        {"Color=$00302010\r\n", "Color", 0, 0x00302010}, // '$' hexadecimal
        {"Color=$FFFFFFFF\r\n", "Color", 0, -1},         // a 32-bit pattern
        {"X=-40\r\n", "X", 0, -40},
        {"X=99999999999\r\n", "X", 7, 7},                // does not fit 32 bits
        {"X=12a\r\n", "X", 7, 7},
        {"", "Y", 5, 5},                                 // missing key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(iniOf(c.file).IniReadInteger(c.name, c.def), c.expected);
    }
}

TEST(TArchivoIni, BooleanValuesAreCaseSensitive) {
    struct {
        const char* file;
        bool expected;
    } const cases[] = {
        {"hints=no", false}, {"Hints=No", true}, {"Hints=0", false}, {"Hints=si", true},
        {"Hints=1", true},   {"Hints=SI", true}, {"Hints=", true},   {"Other=no", true},
    };
    // Only the exact lowercase values no and 0 read false. No, SI, an empty value and a missing
    // key all give true, which is also the default passed here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(iniOf(c.file).IniReadBool("Hints", true), c.expected);
    }
}

TEST(TArchivoIni, ValueKeepsEverythingAfterFirstEquals) {
    const TArchivoIni ini = iniOf("Contrasenia=a=b==c\r\n");
    EXPECT_EQ(ini.IniReadString("contrasenia", "x"), QByteArray("a=b==c"));
    EXPECT_EQ(ini.IniReadString("Missing", "dflt"), QByteArray("dflt"));
}

TEST(TArchivoIni, WriteReplacesFirstMatchOrAppends) {
    TArchivoIni ini = iniOf("lapsomix=5\r\nLapsoMix=7\r\n");
    ini.IniWriteInteger("LapsoMix", 9);
    ini.IniWriteBool("AutoMix", true);
    // The first match, lapsomix, takes the new value and the written spelling of the name. The
    // second line stays as it was, and a true bool is written as si.
    EXPECT_EQ(ini.toBytes(), QByteArray("LapsoMix=9\r\nLapsoMix=7\r\nAutoMix=si\r\n"));
}

TEST(TArchivoIni, SaveSortsWithoutCaseAndKeepsUnknownLines) {
    TempFolder dir;
    TArchivoIni ini = iniOf("zeta=1\nno equals sign\nAlpha=2\r\nbeta=3\r\n");
    ini.IniWriteString("Hand", "made");
    ini.SaveToFile(dir.file("sonaro.ini"));
    // Bare LF endings become CR LF, and the line with no '=' keeps its place in the case-free
    // order.
    EXPECT_EQ(dir.read("sonaro.ini"), QByteArray("Alpha=2\r\nbeta=3\r\nHand=made\r\nno equals sign\r\nzeta=1\r\n"));

    TArchivoIni again;
    ASSERT_TRUE(again.LoadFromFile(dir.file("sonaro.ini")));
    EXPECT_EQ(again.lines().size(), 5);
}

TEST(TArchivoIni, MissingFileLeavesStoreEmpty) {
    TArchivoIni ini = iniOf("A=1");
    EXPECT_FALSE(ini.LoadFromFile("/nonexistent/sonaro.ini"));
    // A failed load also clears what the store held before.
    EXPECT_TRUE(ini.lines().isEmpty());
}

} // namespace
