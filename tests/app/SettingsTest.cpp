/*
 * Tests how sonaro.ini settings are read and written. settingsFrom parses raw bytes into a
 * TArchivoIni and reads them over fixed defaults, and a table of cases checks each key's rules.
 * The colour helpers turn names and "$" hex into numbers and back. saveSettings must call the two
 * playlist savers in order and write every key sorted. It must also keep hand-made lines and leave
 * the file readable by its owner only. A save that fails must leave the old file unchanged and
 * throw a runtime_error with an explained message.
 */
#include "app/ColorNames.h"
#include "app/SaveSettings.h"
#include "app/SonaroSettings.h"
#include "common/ErrorDJ.h"
#include "common/TArchivoIni.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Gives only the permission bits, such as 0600, or -1 when stat fails, so a missing file never
// matches an expected mode.
int fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

namespace {

// Defaults are built first and the file is read over them, so a key that is missing or rejected
// keeps its default. The two folder arguments explain the expected "/data/cdaudio/" and
// "/home/u/Downloads/".
SonaroSettings settingsFrom(const QByteArray& file) {
    TArchivoIni ini;
    ini.fromBytes(file);
    SonaroSettings s = SonaroSettings::defaults("/data/", "/home/u/Downloads");
    s.readFrom(ini);
    return s;
}

TEST(Settings, KeysReadWithTheirRules) {
    struct Case {
        const char* file;
        // Each case is a check over the whole settings object, so one file can test several keys
        // at once.
        std::function<bool(const SonaroSettings&)> holds;
    };
    // LapsoMix keeps 8 bits, and zero becomes 1: 0 and 256 both give 1, while 300 gives 44 (300
    // minus 256). Only a lowercase "no" turns Hints off. NombreUsuario is cut to 30 characters,
    // and DirRip gains a trailing '/'.
    const Case cases[] = {
        {"", [](auto& s) { return s.Hints && s.LapsoMix == 20 && s.Cancion[0] == -1 && s.Piloto[1] && s.FirstRun; }},
        {"hints=no", [](auto& s) { return !s.Hints; }},           // names ignore case
        {"Hints=No", [](auto& s) { return s.Hints; }},            // values don't
        {"LapsoMix=0", [](auto& s) { return s.LapsoMix == 1; }},
        {"LapsoMix=256", [](auto& s) { return s.LapsoMix == 1; }},
        {"LapsoMix=300", [](auto& s) { return s.LapsoMix == 44; }},
        {"LapsoMix=$0A", [](auto& s) { return s.LapsoMix == 10; }}, // "$" integers
        {"", [](auto& s) { return !s.Normalizar && s.NivelObjetivo == -18; }},
        {"Normalizar=si\r\nNivelObjetivo=-6", [](auto& s) { return s.Normalizar && s.NivelObjetivo == -6; }},
        {"NivelObjetivo=-31", [](auto& s) { return s.NivelObjetivo == -18; }}, // outside -30..-6
        {"NivelObjetivo=-5", [](auto& s) { return s.NivelObjetivo == -18; }},
        {"Cancion1=abc", [](auto& s) { return s.Cancion[0] == -1; }},
        {"X=-40\r\nY=7", [](auto& s) { return s.X == 0 && s.Y == 7; }},
        {"Device2=257", [](auto& s) { return s.Device[1] == 1; }}, // kept in 8 bits
        {"Color=clNavy", [](auto& s) { return s.Color == 0x800000; }},
        {"Color=$00FF8000", [](auto& s) { return s.Color == 0x00FF8000; }},
        {"Color=nonsense", [](auto& s) { return s.Color == 0x00302010; }},
        {"DirRip=/music/rips", [](auto& s) { return s.DirRip == "/music/rips/"; }},
        {"", [](auto& s) { return s.DirRip == "/data/cdaudio/" && s.DirDescargas == "/home/u/Downloads/"; }},
        {"NombreUsuario=abcdefghijklmnopqrstuvwxyz0123456789",
         [](auto& s) { return s.NombreUsuario == "abcdefghijklmnopqrstuvwxyz0123"; }},
        {"Contrasenia=a=b", [](auto& s) { return s.Contrasenia == "a=b"; }}, // "=" inside a value
        {"FXEspectro2=si\r\nFXEspectro=no", [](auto& s) { return s.fx.decks[1].espectro && !s.fx.decks[0].espectro; }},
        {"EQ9=-70", [](auto& s) { return s.eq.bands[9] == -70; }},
        {"", [](auto& s) { return s.PuertoServidor == 21; }},
        {"PuertoServidor=47021", [](auto& s) { return s.PuertoServidor == 47021; }},
        {"PuertoServidor=0", [](auto& s) { return s.PuertoServidor == 21; }},
        {"PuertoServidor=65536", [](auto& s) { return s.PuertoServidor == 21; }},
        {"", [](auto& s) { return s.ServidorTrovamesh == "trovamesh.example.org" && s.ServidorPrueba == "trovamesh.example.org"; }},
        {"ServidorTrovamesh=127.0.0.1:8080\r\nServidorPrueba=mi-pc.lan:2121",
         [](auto& s) { return s.ServidorTrovamesh == "127.0.0.1:8080" && s.ServidorPrueba == "mi-pc.lan:2121"; }},
        {"ServidorTrovamesh=evil.org/x?y=", [](auto& s) { return s.ServidorTrovamesh == "trovamesh.example.org"; }},
        {"ServidorTrovamesh=host:70000", [](auto& s) { return s.ServidorTrovamesh == "trovamesh.example.org"; }},
        {"ServidorPrueba=a b", [](auto& s) { return s.ServidorPrueba == "trovamesh.example.org"; }},
        {"ServidorTrovamesh=", [](auto& s) { return s.ServidorTrovamesh == "trovamesh.example.org"; }},
    };
    // A server name keeps its default when it is empty, holds a space or characters such as '/',
    // '?' or '=', or has a port above 65535. PuertoServidor keeps 21 for 0 and for 65536.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(c.holds(settingsFrom(c.file)));
    }
}

// Named colours are written by name. Any other colour is written as '$' followed by eight
// lowercase hex digits.
TEST(Settings, ColoursWriteByNameOrAsLowerCaseHex) {
    EXPECT_EQ(colorToString(0x000000), QByteArray("clBlack"));
    EXPECT_EQ(colorToString(0xFFFF00), QByteArray("clAqua"));
    EXPECT_EQ(colorToString(0x00302010), QByteArray("$00302010"));
    EXPECT_EQ(colorToString(0x00ABCDEF), QByteArray("$00abcdef"));
    // ok starts false, so the check below proves that stringToColor sets it.
    bool ok = false;
    EXPECT_EQ(stringToColor("clWhite", &ok), 0xFFFFFFu);
    EXPECT_TRUE(ok);
    // Values wider than 24 bits are read in full.
    EXPECT_EQ(stringToColor("$1FFFFFFF", &ok), 0x1FFFFFFFu);
}

TEST(Settings, SaveWritesEveryKeySortedKeepsUnknownLinesAndLeavesTheKeyringsPassword) {
    TempFolder dir;
    TArchivoIni ini;
    // The input holds a hand-made key, a line with no '=', a password and Vol1. Together they show
    // what a save keeps and what it drops.
    ini.fromBytes("Zeta=hand made\r\nContrasenia=secret\r\nno equals here\r\nVol1=5\r\n");
    SonaroSettings s = SonaroSettings::defaults("/data/", "/d/");
    s.readFrom(ini);
    s.ContraseniaEnIni = false; // a keyring holds it
    EXPECT_EQ(s.Vol[0], 0) << "Vol1 is written only, never read";
    s.Vol = {33, 44};
    QStringList order;
    // The two callbacks stand for the playlist savers. The recorded order proves both run, PList1
    // first.
    saveSettings(ini, s, {[&] { order << "PList1"; }, [&] { order << "PList2"; }}, dir.file("sonaro.ini"));
    EXPECT_EQ(order, (QStringList{"PList1", "PList2"}));

    // This first save's output is kept here. The sort check below uses it, after the second save
    // has rewritten the file.
    const QByteArray written = dir.read("sonaro.ini");
    EXPECT_FALSE(written.contains("Contrasenia"));
    EXPECT_FALSE(written.contains("secret"));
    EXPECT_TRUE(written.contains("\r\nZeta=hand made\r\n"));
    EXPECT_TRUE(written.contains("\r\nno equals here\r\n"));
    // No "\r\n" is required before this key, because its leading '1' sorts ahead of every letter
    // and can make it the file's first line.
    EXPECT_TRUE(written.contains("1stRun=no\r\n"));
    EXPECT_TRUE(written.contains("\r\nVol1=33\r\n"));
    EXPECT_TRUE(written.contains("\r\nPuertoServidor=21\r\n"));
    EXPECT_TRUE(written.contains("\r\nServidorTrovamesh=trovamesh.example.org\r\n"));
    EXPECT_TRUE(written.contains("\r\nServidorPrueba=trovamesh.example.org\r\n"));
    EXPECT_TRUE(written.contains("\r\nMidiJack=no\r\n"));
    EXPECT_FALSE(written.contains("MostrarComboTCP")); // read only
    // Only the owner may read and write the file, since it can hold the password.
    EXPECT_EQ(fileMode(dir.file("sonaro.ini")), 0600);

    // Without a keyring the password stays in the file, which only its owner can read.
    s.ContraseniaEnIni = true;
    saveSettings(ini, s, {}, dir.file("sonaro.ini"));
    EXPECT_TRUE(dir.read("sonaro.ini").contains("\r\nContrasenia=secret\r\n"));
    EXPECT_EQ(fileMode(dir.file("sonaro.ini")), 0600);

    TArchivoIni back;
    back.fromBytes(written);
    QByteArrayList sorted = back.lines();
    // A stable sort by lowercase text leaves the lines unchanged only if the file was already in
    // that order. The hand-made lines are sorted in with the keys.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(back.lines(), sorted);
    EXPECT_EQ(back.lines().size(), 89) << "every key once (the rip's FormatoRip, DesplazamientoLectura, RipSeguro and "
                                          "ReintentosRip, KeyLock1, KeyLock2, Normalizar, NivelObjetivo and MidiJack "
                                          "among them), plus the three hand-made lines";
}

// The save runs with the folder made read-only. The exception text comes back through a file named
// with the process id. The lambda returns 0 only when the save throws, so a save that succeeds
// fails the test.
TEST(Settings, FailedSaveKeepsOldFileAndExplainsWhy) {
    TempFolder dir;
    const QByteArray old = "Hints=no\r\nX=5\r\n";
    dir.write("sonaro.ini", old);
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                          QFile::ReadGroup | QFile::ExeGroup;
    QFile::setPermissions(dir.path(), readOnly);
    const QString messageFile = QStringLiteral("/tmp/sonaro-save-message-%1").arg(getpid());
    const int code = runUnprivileged([&] {
        TArchivoIni ini;
        ini.LoadFromFile(dir.file("sonaro.ini"));
        try {
            saveSettings(ini, SonaroSettings(), {}, dir.file("sonaro.ini"));
        } catch (const std::runtime_error& e) {
            QFile out(messageFile);
            out.open(QIODevice::WriteOnly);
            out.write(e.what());
            return 0;
        }
        return 1;
    });
    // Write permission is restored before any assertion. An ASSERT that fails returns at once, and
    // the temporary folder must still be removable.
    QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(dir.read("sonaro.ini"), old);
    QFile in(messageFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString message = QString::fromUtf8(in.readAll());
    in.remove();
    // The message opens with a heading and a blank line, and ends with two "->" lines.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error al grabar la configuración:\r\n\r\n")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("-> Error interno (bug).\r\n-> El clima es malo.")));
}

} // namespace
