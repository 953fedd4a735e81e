// sonaro-share on a data folder of its own: scan prints how many files it shares, serve prints its port,
// serves a song and ends on SIGTERM.
#include "net/NetTestSupport.h"
#include "share/SharedFolders.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment homeAt(const QString& data) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), data);
    return env;
}

} // namespace

TEST(ShareTool, ScanAndServe) {
    ensureApplication();
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    QDir().mkpath(folder.file(QStringLiteral("music/sub")));
    folder.write(QStringLiteral("music/a.mp3"), QByteArray(5000, 'a'));
    folder.write(QStringLiteral("music/sub/b.wav"), QByteArray(70, 'b'));
    folder.write(QStringLiteral("music/c.txt"), "c");
    const QString data = folder.file(QStringLiteral("home/"));
    folder.write(QStringLiteral("home/sonaro.ini"), "NombreUsuario=pepe\r\n");

    QProcess tool;
    tool.setProcessEnvironment(homeAt(data));
    tool.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("scan")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1) << "no DirsComp.dat yet";
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("home/SrdFiles.dat"))));

    writeDirsComp(dirsCompPath(data), {QFile::encodeName(folder.file(QStringLiteral("music/")))});
    tool.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("scan")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardOutput(), "2 archivos compartidos\n");

    QProcess server;
    server.setProcessEnvironment(homeAt(data));
    server.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 30000));
    const QByteArray first = server.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("Escuchando en el puerto ")) << first.constData();
    const quint16 port = quint16(first.mid(24).toUInt());
    const QStringList answers = ftpDialogue(port, {QStringLiteral("cmd:USER pepe"), QStringLiteral("cmd:PASS Va_por_la_sombraAna"),
                                                   QStringLiteral("cmd:CWD Monton"),
                                                   QStringLiteral("retr:a.mp3;5000||") + folder.file(QStringLiteral("got"))});
    EXPECT_EQ(answers.value(4), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(folder.read(QStringLiteral("got")), QByteArray(5000, 'a'));

    server.terminate(); // SIGTERM
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(server.readAllStandardOutput().contains("Transmitiendo a.mp3 (4KB) a Ana\nFin de a.mp3\n"));
}
