// Sharing figures, each as a ratio measured in one run on loopback:
//   1. our file server against vsftpd, both serving one 200 MB file to curl (throughput ratio; floor 0.8);
//   2. our download worker against curl, both fetching that file from the same server (floor 0.8);
//   3. scanning 10,000 tagged songs in 100 folders against reading the same 128-byte tails alone (≤ 1.5).
// Every transfer runs three times, interleaved, and the best of each is kept.
#include "ShareBenchSupport.h"

#include "library/TID3.h"
#include "net/FtpClient.h"
#include "share/SharedFileList.h"
#include "share/SharedFolders.h"
#include "share/THiloTM.h"
#include "share/ScanSharedFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kFileSize = 200LL * 1024 * 1024;
constexpr int kRuns = 3;
const QByteArray kName = "grande.mp3";

double timedWorker(FtpClient& client) {
    QEventLoop loop;
    int error = -1;
    QObject::connect(&client, &FtpClient::requestDone, &loop, [&](FtpClient::Request, int e) {
        error = e;
        loop.quit();
    }, Qt::SingleShotConnection);
    QElapsedTimer clock;
    clock.start();
    client.get();
    if (error < 0)
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (error != 0) {
        std::fprintf(stderr, "worker failed: %s\n", qPrintable(client.errorText()));
        return -1;
    }
    return seconds;
}

double mbPerSecond(double seconds) { return seconds > 0 ? kFileSize / seconds / 1e6 : 0; }

// vsftpd on a spare port, anonymous and read-only, serving root.
struct Vsftpd {
    QProcess process;
    quint16 port = 0;
    bool start(const QString& root, const QString& work) {
        port = freePort();
        QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
        configPath = work + QStringLiteral("/vsftpd.conf");
        QFile conf(configPath);
        conf.open(QIODevice::WriteOnly);
        conf.write("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nbackground=NO\nanonymous_enable=YES\n"
                   "no_anon_password=YES\nlocal_enable=NO\nwrite_enable=NO\nport_enable=YES\npasv_enable=YES\n"
                   "connect_from_port_20=NO\nseccomp_sandbox=NO\nsecure_chroot_dir=/var/run/vsftpd/empty\n"
                   "xferlog_enable=NO\n");
        conf.write("listen_port=" + QByteArray::number(port) + "\nanon_root=" + QFile::encodeName(root) + "\n");
        conf.close();
        process.start(QStringLiteral("/usr/sbin/vsftpd"), {conf.fileName()});
        if (!process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~Vsftpd() {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        // The listener may live on in a child of the process we started: end whatever runs on our own
        // configuration file, and nothing else.
        const QByteArray conf = QFile::encodeName(configPath);
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            bool numeric = false;
            const int id = pid.toInt(&numeric);
            if (numeric && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(conf))
                ::kill(id, SIGTERM);
        }
    }
    QString configPath;
};

void serverFigures(const QString& root, const QString& work) {
    const QString song = root + QLatin1Char('/') + QString::fromLatin1(kName);
    writeBigFile(song, kFileSize);
    QDir().mkpath(work + QStringLiteral("/home"));
    const QString data = work + QStringLiteral("/home/");
    writeDirsComp(dirsCompPath(data), {QFile::encodeName(root + QLatin1Char('/'))});
    if (ScanSharedFolders(data) != 1)
        std::fprintf(stderr, "the scan did not find the file\n");

    THiloTM::Setup setup;
    setup.dataFolder = data;
    setup.userName = [] { return QByteArray("pepe"); };
    setup.firstPort = [] { return 0; };
    THiloTM ours(setup);
    ours.server().setListenAddress(QHostAddress::LocalHost);
    const quint16 ourPort = ours.StartServer();

    Vsftpd vsftpd;
    if (!vsftpd.start(root, work)) {
        std::fprintf(stderr, "vsftpd did not start\n");
        return;
    }
    const QString out = work + QStringLiteral("/copy.mp3");
    const QString ourUrl = QStringLiteral("ftp://pepe:Va_por_la_sombraBench@127.0.0.1:") + QString::number(ourPort) +
                           QStringLiteral("/Monton/") + QString::fromLatin1(kName) + QStringLiteral("%3B") +
                           QString::number(kFileSize);
    const QString vsUrl = QStringLiteral("ftp://127.0.0.1:%1/%2").arg(vsftpd.port).arg(QString::fromLatin1(kName));
    const auto curl = [&](const QString& url) {
        return timedProcess(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-P"), QStringLiteral("-"),
                                                     QStringLiteral("--disable-eprt"), QStringLiteral("-o"), out, url});
    };
    FtpClient worker;
    worker.setHostName(QStringLiteral("127.0.0.1"));
    worker.setLocalFile(QFile::encodeName(out));
    const auto fromOurs = [&] {
        worker.setPort(ourPort);
        worker.setUserName("pepe");
        worker.setPassword("Va_por_la_sombraBench");
        worker.setRemoteDirectory("Monton");
        worker.setRemoteFile(kName + ';' + QByteArray::number(kFileSize));
        return timedWorker(worker);
    };
    const auto fromVsftpd = [&] {
        worker.setPort(vsftpd.port);
        worker.setUserName("anonymous");
        worker.setPassword("bench@example.org");
        worker.setRemoteDirectory("/");
        worker.setRemoteFile(kName);
        return timedWorker(worker);
    };

    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < kRuns; ++run) {
        const double t[5] = {curl(ourUrl), curl(vsUrl), fromOurs(), fromVsftpd(), 0};
        for (int i = 0; i < 4; ++i)
            if (t[i] > 0)
                best[i] = std::min(best[i], t[i]);
        if (QFileInfo(out).size() != kFileSize)
            std::fprintf(stderr, "a transfer came out short\n");
    }
    std::printf("200 MB over loopback, best of %d:\n", kRuns);
    std::printf("  curl from our server      %8.1f MB/s\n", mbPerSecond(best[0]));
    std::printf("  curl from vsftpd          %8.1f MB/s\n", mbPerSecond(best[1]));
    std::printf("  our worker from ours      %8.1f MB/s\n", mbPerSecond(best[2]));
    std::printf("  our worker from vsftpd    %8.1f MB/s\n", mbPerSecond(best[3]));
    std::printf("  server ratio, ours / vsftpd (to curl)          %.2f  (floor 0.80, goal 1.00)\n", best[1] / best[0]);
    std::printf("  client ratio, our worker / curl (from vsftpd)  %.2f  (floor 0.80)\n", best[1] / best[3]);
    std::printf("  client ratio, our worker / curl (from ours)    %.2f\n", best[0] / best[2]);
}

void scanFigures(const QString& root) {
    QByteArrayList paths;
    const QByteArray body(4096, '\x55');
    QByteArray tag(kId3Size, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 12, "Cancion de p");
    tag.replace(33, 7, "Artista");
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = root + QStringLiteral("/carpeta%1").arg(folder);
        QDir().mkpath(dir);
        for (int i = 0; i < 100; ++i) {
            const QString path = dir + QStringLiteral("/cancion %1.mp3").arg(i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(body + tag);
            paths.append(QFile::encodeName(path));
        }
    }
    const QByteArray shared = QFile::encodeName(root) + '/';
    const auto scan = [&] {
        QElapsedTimer clock;
        clock.start();
        SharedFileList list;
        list.scanFolder(shared);
        if (list.fileCount() != 10000)
            std::fprintf(stderr, "scan found %d files\n", list.fileCount());
        return clock.nsecsElapsed() / 1e6;
    };
    const auto tails = [&] {
        QElapsedTimer clock;
        clock.start();
        int found = 0;
        char block[kId3Size];
        for (const QByteArray& path : paths) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0 && ::pread(fd, block, kId3Size, info.st_size - kId3Size) == kId3Size)
                found += block[0] == 'T';
            if (fd >= 0)
                ::close(fd);
        }
        if (found != 10000)
            std::fprintf(stderr, "tails found %d tags\n", found);
        return clock.nsecsElapsed() / 1e6;
    };
    scan(); // warm the caches for both
    double bestScan = 1e9, bestTails = 1e9;
    for (int run = 0; run < 5; ++run) {
        bestScan = std::min(bestScan, scan());
        bestTails = std::min(bestTails, tails());
    }
    std::printf("Scan of 10,000 songs in 100 folders, best of 5:\n");
    std::printf("  whole scan %.1f ms, tag blocks alone %.1f ms, ratio %.2f  (floor 1.50 or less)\n", bestScan,
                bestTails, bestScan / bestTails);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    QDir().mkpath(work.path() + QStringLiteral("/root"));
    QDir().mkpath(work.path() + QStringLiteral("/songs"));
    // vsftpd's anonymous user must be able to walk into the folder.
    for (const QString& d : {work.path(), work.path() + QStringLiteral("/root")})
        ::chmod(QFile::encodeName(d).constData(), 0755);
    scanFigures(work.path() + QStringLiteral("/songs"));
    serverFigures(work.path() + QStringLiteral("/root"), work.path());
    return 0;
}
