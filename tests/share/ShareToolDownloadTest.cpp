// sonaro-share search and get between two members on loopback: member A online with the real trovamesh-server,
// member B searching and downloading; and a download killed half-way that resumes after a restart.
#include "CommunityMembers.h"
#include "ScriptedService.h"
#include "ShareFixture.h"
#include "net/NetTestSupport.h"
#include "server/ServerProcess.h"
#include "share/SharedFolders.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// 8-byte blocks holding their own offset: any resume at a wrong place shows.
QByteArray countingBytes(qsizetype size) {
    // Each 8-byte block at offset at holds at as a native-endian quint64; for example, bytes 16 to
    // 23 hold 16. A size that is a multiple of 8, such as the 100 MiB used below, has every byte
    // written.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype at = 0; at + 8 <= size; at += 8) {
        const quint64 v = quint64(at);
        memcpy(bytes.data() + at, &v, 8);
    }
    return bytes;
}

} // namespace

// Runs the real server on a SQLite file inside the temporary folder, so each run starts with an
// empty database. ana signs up, A shares and goes online as ana, and B, set up as beto, searches
// and downloads through the sonaro-share tool.
TEST(ShareToolDownload, MemberBSearchesAndDownloadsThreeSongsFromMemberA) {
    ensureApplication();
    TempFolder folder;
    ServerProcess service;
    ASSERT_TRUE(service.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + folder.file(QStringLiteral("t.db"))}))
        << service.log().constData();
    ASSERT_EQ(signUp(service.port(), "ana", "clave1"), "Nuevo OK");

    // Member A shares three songs and goes online.
    const QString a = member(folder, QStringLiteral("a"), memberIni("ana", folder.file(QStringLiteral("a/desc/")), quint16(service.port())));
    // An empty list means a song failed to be written, which the size check below turns into a
    // stop.
    const QList<QByteArray> songs = shareTrovadorSongs(folder.file(QStringLiteral("a/music/")), a);
    ASSERT_EQ(songs.size(), 3);
    OnlineMember online;
    ASSERT_TRUE(online.start(a, "ana", "clave1")) << online.output().constData() << online.errors().constData();

    // Member B finds them and brings them home.
    const QString bDownloads = folder.file(QStringLiteral("b/desc/"));
    const QString b = member(folder, QStringLiteral("b"), memberIni("beto", bDownloads, quint16(service.port())));
    const ProcessResult found = shareTool(b, {QStringLiteral("search"), QStringLiteral("trovador")});
    EXPECT_EQ(found.exitCode, 0) << found.err.constData();
    // One line per result: exactly three lines, the first beginning with "trovador ".
    EXPECT_EQ(found.out.count('\n'), 3) << found.out.constData();
    EXPECT_TRUE(found.out.startsWith("trovador ")) << found.out.constData();

    const ProcessResult got = shareTool(b, {QStringLiteral("get"), QStringLiteral("trovador"), QStringLiteral("--tick-ms"), QStringLiteral("200")});
    EXPECT_EQ(got.exitCode, 0) << got.out.constData() << got.err.constData();
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("trovador %1.mp3").arg(i);
        // Each downloaded file is compared byte for byte with what A wrote at the same index.
        EXPECT_EQ(folder.read(QStringLiteral("b/desc/") + name), songs[i]) << i;
        EXPECT_TRUE(got.out.contains(QStringLiteral("Descarga de %1 completa.").arg(name).toUtf8())) << got.out.constData();
    }
    // A's transfer list showed each upload and dropped it.
    EXPECT_TRUE(online.waitForOutput([](const QByteArray& out) { return out.count("Fin de trovador") == 3; }))
        << online.output().constData();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(online.output().contains(QStringLiteral("Transmitiendo trovador %1.mp3 (").arg(i).toUtf8()))
            << online.output().constData();

    // A second get of the same songs resumes each complete file from 2048 bytes before its end.
    const ProcessResult again = shareTool(b, {QStringLiteral("get"), QStringLiteral("trovador"), QStringLiteral("--first"),
                                         QStringLiteral("--tick-ms"), QStringLiteral("200")});
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    // The resume starts 2048 bytes before the end of the existing file. Songs of 1,500,000,
    // 1,500,001 and 1,500,002 bytes give 1,497,952, 1,497,953 or 1,497,954, so any of the three
    // offsets is accepted.
    EXPECT_TRUE(again.out.contains("desde el byte 1497952") || again.out.contains("desde el byte 1497953") ||
                again.out.contains("desde el byte 1497954")) << again.out.constData();

    EXPECT_EQ(online.stop(), 0);
    // DownLst.dat must exist in A's data folder once stop has logged A out.
    EXPECT_TRUE(QFile::exists(a + QStringLiteral("DownLst.dat"))) << "saved after the logout";
}

TEST(ShareToolDownload, AccentedNamesAreFoundShownAndDownloadedUnderTheirOwnNames) {
    ensureApplication();
    TempFolder folder;
    ServerProcess service;
    ASSERT_TRUE(service.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + folder.file(QStringLiteral("t.db"))}))
        << service.log().constData();
    ASSERT_EQ(signUp(service.port(), "ana", "clave1"), "Nuevo OK");

    // Member A shares three names Windows-1252 can write and one it cannot.
    const quint16 servicePort = quint16(service.port());
    const QString a =
        member(folder, QStringLiteral("a"), memberIni("ana", folder.file(QStringLiteral("a/desc/")), servicePort));
    // Names with accents and a semicolon, all writable in Windows-1252, unlike the Japanese name
    // added below.
    const QStringList names = {QStringLiteral("Canción.mp3"), QStringLiteral("Árbol de acá.mp3"),
                               QStringLiteral("Artist; Song.mp3")};
    QList<QByteArray> songs;
    for (int i = 0; i < names.size(); ++i)
        songs << randomSong(200'000 + i, quint32(40 + i));
    for (int i = 0; i < names.size(); ++i)
        folder.write(QStringLiteral("a/music/") + names[i], songs[i]);
    // Not representable in Windows-1252, so A's output must report exactly one file left unshared.
    folder.write(QStringLiteral("a/music/日本の歌.mp3"), randomSong(1000, 9));
    writeDirsComp(dirsCompPath(a), {QFile::encodeName(folder.file(QStringLiteral("a/music/")))});
    OnlineMember online;
    ASSERT_TRUE(online.start(a, "ana", "clave1")) << online.output().constData() << online.errors().constData();
    EXPECT_TRUE(online.output().contains("1 archivos no se comparten: su nombre no cabe en Windows-1252\n"))
        << online.output().constData();

    // Member B finds each by a word of its own, accents and all, and brings it home under the same name.
    const QString b =
        member(folder, QStringLiteral("b"), memberIni("beto", folder.file(QStringLiteral("b/desc/")), servicePort));
    // Each word is chosen to match only its own name, so each search yields exactly one line.
    const QStringList words = {QStringLiteral("canción"), QStringLiteral("acá"), QStringLiteral("Song")};
    for (int i = 0; i < names.size(); ++i) {
        const ProcessResult found = shareTool(b, {QStringLiteral("search"), words[i]});
        EXPECT_EQ(found.exitCode, 0) << found.err.constData();
        EXPECT_EQ(found.out.count('\n'), 1) << found.out.constData();
        // A result line starts with the exact name in UTF-8 followed by a tab.
        EXPECT_TRUE(found.out.startsWith(names[i].toUtf8() + '\t')) << found.out.constData();

        const ProcessResult got =
            shareTool(b, {QStringLiteral("get"), words[i], QStringLiteral("--tick-ms"), QStringLiteral("200")});
        EXPECT_EQ(got.exitCode, 0) << got.out.constData() << got.err.constData();
        EXPECT_TRUE(folder.read(QStringLiteral("b/desc/") + names[i]) == songs[i]) << names[i].toStdString();
        EXPECT_TRUE(got.out.contains(QStringLiteral("Descarga de %1 completa.").arg(names[i]).toUtf8()))
            << got.out.constData();
    }
    // A's transfer list showed each name as it is.
    EXPECT_TRUE(online.waitForOutput([](const QByteArray& out) { return out.count("Fin de ") == 3; }))
        << online.output().constData();
    for (const QString& name : names)
        EXPECT_TRUE(online.output().contains(QStringLiteral("Transmitiendo %1 (").arg(name).toUtf8()))
            << online.output().constData();
    EXPECT_EQ(online.stop(), 0);
}

TEST(ShareToolDownload, ADownloadKilledHalfWayResumesAfterTheRestart) {
    ensureApplication();
    TempFolder folder;
    // 100 MiB of counting bytes makes a resume at a wrong offset show up in the final comparison.
    const qsizetype size = 100 * 1024 * 1024;
    const QByteArray song = countingBytes(size);
    folder.write(QStringLiteral("song"), song);
    QProcess sharer;
    // A Python FTP sharer serving the file as grande.mp3; the first line it prints is its port,
    // which is read below.
    sharer.start(python(), {QStringLiteral(SONARO_SHARE_TEST_DIR "/flaky_ftp.py"), folder.file(QStringLiteral("song")),
                            QStringLiteral("grande.mp3"), QStringLiteral("0"), QStringLiteral("slow"),
                            folder.file(QStringLiteral("retr.log"))});
    ASSERT_TRUE(sharer.waitForReadyRead(10000));
    const QByteArray sharerPort = sharer.readLine().trimmed();
    ScriptedService web;
    // The scripted web service answers the search with one result of the full size, pointing at
    // the sharer's loopback port.
    web.reply("/bintrova/busca.php", {200, "nombre=grande.mp3,tamanio=" + QByteArray::number(size) +
                                               ",usuario=ana,ip=127.0.0.1,puerto=" + sharerPort + ",titulo=Grande", {}});
    const QString downloads = folder.file(QStringLiteral("b/desc/"));
    const QString b = member(folder, QStringLiteral("b"), memberIni("beto", downloads, web.port()));
    const QString local = downloads + QStringLiteral("grande.mp3");

    QProcess first;
    first.setProcessEnvironment(homeAt(b));
    first.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("get"), QStringLiteral("grande")});
    // Waits, up to 60 s, until at least a third (about 33 MiB) has arrived.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(local).size() >= size / 3; }, 60000))
        << first.readAllStandardOutput().constData() << first.readAllStandardError().constData();
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    const qint64 have = QFileInfo(local).size();
    // If the whole file had already arrived, there would be no resume to test.
    ASSERT_LT(have, size) << "killed half-way";

    const ProcessResult second = shareTool(b, {QStringLiteral("get"), QStringLiteral("grande"), QStringLiteral("--tick-ms"), QStringLiteral("200")});
    EXPECT_EQ(second.exitCode, 0) << second.out.constData() << second.err.constData();
    // The second get resumes 2048 bytes before the partial size; for example, 40,000,000 bytes
    // held gives "desde el byte 39997952".
    EXPECT_TRUE(second.out.contains("Bajando grande.mp3 desde el byte " + QByteArray::number(have - 2048)))
        << have << second.out.constData();
    EXPECT_TRUE(second.err.contains("esta en tu directorio de descargas")) << "the resume question, answered Si";
    QFile result(local);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.size(), size);
    // Byte-identical includes the 2048 bytes that are fetched a second time.
    EXPECT_TRUE(result.readAll() == song) << "byte-identical";
    sharer.kill();
    sharer.waitForFinished(5000);
}

// A song the sharer no longer has: its 501 ends sonaro-share get with a failure at once, not an endless wait.
TEST(ShareToolDownload, AFileTheSharerNoLongerHasEndsTheGetWithAFailure) {
    ensureApplication();
    TempFolder folder;
    ShareFixture sharer;
    // The song is scanned into the shared list and then deleted, so the server still offers a file
    // it no longer has.
    sharer.addSong(QStringLiteral("music/ido.mp3"), 5000, 3);
    sharer.shareAndScan();
    ASSERT_TRUE(QFile::remove(sharer.root() + QStringLiteral("music/ido.mp3")));
    // startServer returns the port the system picked for the file server.
    const quint16 port = sharer.startServer();
    ScriptedService web;
    // The search result points at the fixture's server, with the deleted song's name and size.
    web.reply("/bintrova/busca.php", {200,
                                      "nombre=ido.mp3,tamanio=5000,usuario=pepe,ip=127.0.0.1,puerto=" +
                                          QByteArray::number(port) + ",titulo=Ido",
                                      {}});
    const QString downloads = folder.file(QStringLiteral("b/desc/"));
    const QString b = member(folder, QStringLiteral("b"), memberIni("beto", downloads, web.port()));

    const ProcessResult r = shareTool(
        b, {QStringLiteral("get"), QStringLiteral("ido"), QStringLiteral("--tick-ms"), QStringLiteral("200")},
        60000);
    EXPECT_EQ(r.exitCode, 1) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("ido.mp3: 501 Cannot RETR. ")) << r.out.constData();
    // Only one "Conectando..." line for the file shows the failure was not retried.
    EXPECT_EQ(r.out.count("ido.mp3: Conectando..."), 1) << "no retry";
    // A failed get leaves no file in the download folder.
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("ido.mp3")));
}
