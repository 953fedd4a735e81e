// Download figures, measured in one run on loopback:
//   1. a download through the scheduler (StartDownload, ticks, the worker, progress into the transfer table)
//      against curl, both fetching one 200 MB file from our file server (throughput ratio; floor 0.8, goal 1.0);
//   2. the CPU an idle sonaro-share online takes, logged in to trovamesh-server with its timer ticking and
//      nothing to transfer (floor: under 1 % of one core).
// Transfers run three times, interleaved, and the best of each is kept.
#include "ShareBenchSupport.h"

#include "net/FtpClient.h"
#include "share/Downloads.h"
#include "share/ScanSharedFolders.h"
#include "share/SearchResult.h"
#include "share/SharedFolders.h"
#include "share/THiloTM.h"
#include "share/TransferTable.h"
#include "share/TransferText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 kFileSize = 200LL * 1024 * 1024;
constexpr int kRuns = 3;
constexpr int kIdleSeconds = 30;

double mbPerSecond(double seconds) { return seconds > 0 ? kFileSize / seconds / 1e6 : 0; }

// One download through the scheduler into an empty folder; the wall time from StartDownload to "Completa".
double timedDownload(quint16 port, const QString& folder) {
    QDir(folder).removeRecursively();
    TransferTable table;
    FtpClient w0, w1, w2;
    Downloads::Hooks hooks;
    ServiceConfig config;
    config.userName = "bench";
    config.downloadFolder = QFile::encodeName(folder);
    config.notifyDone = false;
    hooks.config = [&] { return config; };
    Downloads downloads({&w0, &w1, &w2}, table, hooks);
    SearchResult r;
    r.nombre = QStringLiteral("grande.mp3");
    r.bytes = QString::number(kFileSize);
    r.sizeText = sizeText(kFileSize);
    r.usuario = QStringLiteral("pepe");
    r.ip = QStringLiteral("127.0.0.1");
    r.puerto = QString::number(port);
    QEventLoop loop;
    table.watcher = [&](TransferTable::Change change, const DownloadEntry& e) {
        if (change == TransferTable::Change::State && (e.estado == QLatin1String("Completa") || e.estado.startsWith(QLatin1String("Error"))))
            loop.quit();
    };
    QElapsedTimer clock;
    clock.start();
    downloads.StartDownload(r);
    downloads.tick();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (table.entryAt(0).estado != QLatin1String("Completa") ||
        QFileInfo(folder + QStringLiteral("grande.mp3")).size() != kFileSize) {
        std::fprintf(stderr, "the download failed: %s\n", qPrintable(table.entryAt(0).estado));
        return -1;
    }
    return seconds;
}

void downloadFigures(const QString& work) {
    const QString root = work + QStringLiteral("/music");
    QDir().mkpath(root);
    writeBigFile(root + QStringLiteral("/grande.mp3"), kFileSize);
    const QString data = work + QStringLiteral("/home/");
    QDir().mkpath(data);
    writeDirsComp(dirsCompPath(data), {QFile::encodeName(root + QLatin1Char('/'))});
    ScanSharedFolders(data);
    THiloTM::Setup setup;
    setup.dataFolder = data;
    setup.userName = [] { return QByteArray("pepe"); };
    setup.firstPort = [] { return 0; };
    THiloTM ours(setup);
    ours.server().setListenAddress(QHostAddress::LocalHost);
    const quint16 port = ours.StartServer();
    const QString out = work + QStringLiteral("/copy.mp3");
    const QString url = QStringLiteral("ftp://pepe:Va_por_la_sombraBench@127.0.0.1:%1/Monton/grande.mp3%3B%2")
                            .arg(port)
                            .arg(kFileSize);
    double best[2] = {1e9, 1e9};
    for (int run = 0; run < kRuns; ++run) {
        const double t[2] = {
            timedProcess(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-P"), QStringLiteral("-"),
                                                  QStringLiteral("--disable-eprt"), QStringLiteral("-o"), out, url}),
            timedDownload(port, work + QStringLiteral("/descargas/"))};
        for (int i = 0; i < 2; ++i)
            if (t[i] > 0)
                best[i] = std::min(best[i], t[i]);
    }
    std::printf("200 MB from our file server over loopback, best of %d:\n", kRuns);
    std::printf("  curl                      %8.1f MB/s\n", mbPerSecond(best[0]));
    std::printf("  our scheduler and worker  %8.1f MB/s\n", mbPerSecond(best[1]));
    std::printf("  ratio, ours / curl        %.2f  (floor 0.80, goal 1.00)\n", best[0] / best[1]);
}

// utime + stime of a process, in clock ticks.
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

void idleFigures(const QString& work) {
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.setStandardOutputFile(work + QStringLiteral("/server.log"));
    service.start(QStringLiteral(TROVAMESH_SERVER), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                     QStringLiteral("--db"), QStringLiteral("sqlite:") + work + QStringLiteral("/t.db")});
    QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    int servicePort = 0;
    for (int i = 0; i < 200 && servicePort == 0; ++i) {
        QThread::msleep(50);
        QFile log(work + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        const auto m = listening.match(QString::fromUtf8(log.readAll()));
        if (m.hasMatch())
            servicePort = m.captured(1).toInt();
    }
    if (servicePort == 0) {
        std::fprintf(stderr, "trovamesh-server did not start\n");
        return;
    }
    timedProcess(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--data-binary"),
                                          QStringLiteral("Nick=ana&Pass=clave1&Email=a%40b.mx&Nombre=&Paterno=&Materno=&IP=&Puerto=21"),
                                          QStringLiteral("http://127.0.0.1:%1/bintrova/nuevo.php").arg(servicePort)});
    const QString home = work + QStringLiteral("/online/");
    QDir().mkpath(home);
    QFile ini(home + QStringLiteral("sonaro.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("NombreUsuario=ana\r\nDirDescargas=" + QFile::encodeName(work) + "/desc/\r\nMostrarComboTCP=si\r\n"
              "InterfazTCP=127.0.0.1\r\nPuertoServidor=" + QByteArray::number(freePort()) +
              "\r\nServidorTrovamesh=127.0.0.1:" + QByteArray::number(servicePort) + "\r\n");
    ini.close();
    QProcess online;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), home);
    online.setProcessEnvironment(env);
    online.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("online"), QStringLiteral("--password-stdin")});
    online.write("clave1\n");
    online.closeWriteChannel();
    QByteArray out;
    for (int i = 0; i < 600 && !out.contains("En Trovamesh como"); ++i) {
        online.waitForReadyRead(100);
        out += online.readAllStandardOutput();
    }
    if (!out.contains("En Trovamesh como")) {
        std::fprintf(stderr, "sonaro-share online did not log in: %s\n", out.constData());
        return;
    }
    QThread::sleep(2); // past the login's own work
    const long before = cpuTicks(online.processId());
    QThread::sleep(kIdleSeconds);
    const long after = cpuTicks(online.processId());
    const double percent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / kIdleSeconds;
    std::printf("sonaro-share online, idle for %d s with the 5-second timer ticking: %.2f %% of one core "
                "(floor under 1 %%)\n", kIdleSeconds, percent);
    online.terminate();
    online.waitForFinished(15000);
    service.terminate();
    service.waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    downloadFigures(work.path());
    idleFigures(work.path());
    return 0;
}
