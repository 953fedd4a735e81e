// sonaro-share online: the service button's sequence headless, then serving until SIGTERM, then the logout.
#include "ScriptedService.h"
#include "net/NetTestSupport.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

// Only the five paths used by the online sequence are scripted. The expected order is banner,
// durl.txt and login, followed by logout once the tool is terminated.
TEST(ShareToolOnline, LogsInServesAndLogsOutOnSigterm) {
    ensureApplication();
    ScriptedService web;
    web.reply("/trovamesh/dbanner.gif", {200, "GIF89a", {}});
    web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/\n", {}});
    web.reply("/bintrova/login.php", {200, "Login OK", {}});
    web.reply("/bintrova/recibedb.php", {200, "DBRecv OK", {}});
    web.reply("/bintrova/logout.php", {200, "Logout OK", {}});
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    const QString data = folder.file(QStringLiteral("home/"));
    // PuertoServidor gets a free port for the tool's file server, and ServidorTrovamesh points at
    // the scripted service on loopback.
    folder.write(QStringLiteral("home/sonaro.ini"),
                 "NombreUsuario=pepe\r\nDirDescargas=/tmp/\r\nMostrarComboTCP=si\r\nInterfazTCP=127.0.0.1\r\n"
                 "PuertoServidor=" + QByteArray::number(freePort()) + "\r\nServidorTrovamesh=127.0.0.1:" +
                     QByteArray::number(web.port()) + "\r\n");

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), data);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("online"), QStringLiteral("--password-stdin")});
    tool.write("s3 creto\n");
    // Closing stdin marks the end of the password input.
    tool.closeWriteChannel();
    QByteArray out;
    // readAllStandardOutput drains what it returns, so output is accumulated across polls.
    ASSERT_TRUE(waitUntil([&] {
        out += tool.readAllStandardOutput();
        return out.contains("En Trovamesh como pepe");
    }, 30000)) << out.constData() << tool.readAllStandardError().constData();
    EXPECT_EQ(web.paths(), (QByteArrayList{"/trovamesh/dbanner.gif", "/trovamesh/durl.txt", "/bintrova/login.php"}));
    // The login body is form-encoded: the space becomes '+' and each dot in the address becomes
    // %2E.
    EXPECT_TRUE(web.requests().value(2).body.startsWith("&Usuario=pepe&Contras=s3+creto&Version=2.65&IPLocal=127%2E0%2E0%2E1"));
    EXPECT_FALSE(out.contains("s3")) << "the password is never printed";

    // terminate sends SIGTERM; the tool must log out and exit with code 0.
    tool.terminate();
    ASSERT_TRUE(tool.waitForFinished(15000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    EXPECT_EQ(web.paths().last(), "/bintrova/logout.php");
}

TEST(ShareToolOnline, MissingSettingsStopBeforeAnyRequest) {
    ensureApplication();
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    // A settings file with no user name and no password; no web service exists, so any request
    // would fail.
    folder.write(QStringLiteral("home/sonaro.ini"), "DirDescargas=/tmp/\r\n");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), folder.file(QStringLiteral("home/")));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("online")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    // stderr, trimmed, must be exactly the missing-password message, with exit code 1.
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()).trimmed(),
              QStringLiteral("No has definido una contraseña para Trovamesh."));
}
