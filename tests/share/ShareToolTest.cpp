// sonaro-share on a data folder of its own: scan prints how many files it shares, serve prints its port,
// serves a song and ends on SIGTERM; search prints the service's results or why there are none.
#include "CommunityMembers.h"
#include "ScriptedService.h"
#include "net/NetTestSupport.h"
#include "share/SharedFolders.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// The first scan, before DirsComp.dat exists, must fail with exit code 1 and write no
// SrdFiles.dat.
TEST(ShareTool, ScanAndServe) {
    ensureApplication();
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    QDir().mkpath(folder.file(QStringLiteral("music/sub")));
    folder.write(QStringLiteral("music/a.mp3"), QByteArray(5000, 'a'));
    folder.write(QStringLiteral("music/sub/b.wav"), QByteArray(70, 'b'));
    // c.txt is not counted, while sub/b.wav in a subfolder is, so the scan reports 2 shared files.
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
    // --port 0 lets the system pick the port; the first output line reports it.
    server.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 30000));
    const QByteArray first = server.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("Escuchando en el puerto ")) << first.constData();
    // mid(24) skips "Escuchando en el puerto ", which is 24 characters, leaving the number.
    const quint16 port = quint16(first.mid(24).toUInt());
    const QStringList answers = ftpDialogue(port, {QStringLiteral("cmd:USER pepe"), QStringLiteral("cmd:PASS Va_por_la_sombraAna"),
                                                   QStringLiteral("cmd:CWD Monton"),
                                                   QStringLiteral("retr:a.mp3;5000||") + folder.file(QStringLiteral("got"))});
    // value returns an empty string when there are too few answers, so a short dialogue fails the
    // comparison instead of crashing.
    EXPECT_EQ(answers.value(4), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(folder.read(QStringLiteral("got")), QByteArray(5000, 'a'));

    server.terminate(); // SIGTERM
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    // 5000 bytes are shown as 4KB, so sizes are rounded down to whole kilobytes (5000 / 1024 =
    // 4.88).
    EXPECT_TRUE(server.readAllStandardOutput().contains("Transmitiendo a.mp3 (4KB) a Ana\nFin de a.mp3\n"));
}

// Each case scripts busca.php and checks the exit code, stdout and stderr exactly.
TEST(ShareTool, SearchPrintsOneLinePerResultOrWhyThereAreNone) {
    ensureApplication();
    const struct {
        const char* what;
        ScriptedService::Reply reply;
        int exitCode;
        QByteArray out, err;
    } cases[] = {
        {"two results", {200, "nombre=\"Uno Dos.mp3\",tamanio=4000000,usuario=beto,ip=127.0.0.1,puerto=2122,titulo=\"Uno Dos\"\r\n"
                                  "nombre=tres.wav,tamanio=1234,usuario=eva,ip=10.0.0.9,puerto=21,autor=Eva,tipo=wav", {}},
         0, "Uno Dos.mp3\t3,906KB\tbeto\t127.0.0.1:2122\t4000000\tUno Dos\t\t\ntres.wav\t1KB\teva\t10.0.0.9:21\t1234\t\tEva\twav\n", ""},
        {"empty", {200, "", {}}, 0, " La busqueda no produjo resultados.\n", ""},
        {"redirected", {302, "", "/otra.html"}, 1, "", " El archivo busca.php no se encontró.\n"},
        {"not found", {404, "no", {}}, 1, "", " Error:404 Not Found\n"},
    };
    for (const auto& c : cases) {
        ScriptedService web;
        web.reply("/bintrova/busca.php", c.reply);
        // The redirect target is answered as well, yet the redirected case must still fail.
        web.reply("/otra.html", {200, "<html>otra página</html>", {}});
        TempFolder folder;
        const QString data = member(folder, QStringLiteral("b"), memberIni("beto", folder.file(QStringLiteral("desc/")), web.port()));
        const ProcessResult found = shareTool(data, {QStringLiteral("search"), QStringLiteral("lobos")}, 30000);
        EXPECT_EQ(found.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(found.out, c.out) << c.what;
        EXPECT_EQ(found.err, c.err) << c.what;
        // In every case, search asks busca.php exactly once.
        EXPECT_EQ(web.paths().count("/bintrova/busca.php"), 1) << c.what;
    }
}
