// trovamesh-server: the reference Trovamesh community service. Runs in the foreground, logs one line per
// request on stderr and stops cleanly on SIGTERM.
#include "BannerFiles.h"
#include "ConfigFile.h"
#include "HttpFront.h"
#include "ProbeServer.h"
#include "ServerOptions.h"
#include "PasswordHash.h"
#include "ServiceMetrics.h"
#include "ServiceStore.h"
#include "StoreUpkeep.h"
#include "common/TerminationSignals.h"
#include "common/Version.h"
#include "TrovameshService.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>

namespace {
int failWith(const QString& text) {
    std::fprintf(stderr, "trovamesh-server: %s\n", qPrintable(text));
    return 2;
}

// SQLite drops a connection's whole page cache whenever another connection has written (every login), and
// a search fills it again with megabytes of index pages; long replies are built in large buffers. With
// the allocator's defaults that memory went back to the system and was faulted in again on the next
// search (34 page faults a request under load, 11 with the memory kept).
void keepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
}

// SQLite counts every allocation under one process-wide lock by default; with a request thread per processor
// each search's thousands of allocations wait on each other there. Set before the first connection opens.
void stopSqliteMemoryCounts() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }
} // namespace

int main(int argc, char** argv) {
    if (printVersionWhenAsked(argc, argv, "trovamesh-server"))
        return 0;
    keepFreedMemory();
    stopSqliteMemoryCounts();
    QCoreApplication app(argc, argv);
    QString error;
    const auto arguments = ConfigFile::withFileOptions(app.arguments(), error);
    if (!arguments)
        return failWith(error);
    const auto options = ServerOptions::parse(*arguments, error);
    if (!options) {
        if (app.arguments().contains(QStringLiteral("--help")) || app.arguments().contains(QStringLiteral("-h"))) {
            std::fprintf(stdout, "%s", qPrintable(error));
            return 0;
        }
        return failWith(error);
    }
    const auto address = StoreAddress::parse(options->db);
    if (!address)
        return failWith(QStringLiteral("--db wants sqlite:PATH or postgresql://…"));

    try {
        ServiceStore store(*address);
        store.open();
        const StoreUpkeep upkeep(store);
        const BannerFiles banner(options->bannerDir);
        TrovameshService service(store, options->service);
        ServiceMetrics metrics;
        HttpFront::Limits limits;
        limits.maxUpload = options->maxUpload;
        limits.maxForm = options->maxForm;
        limits.threads = options->threads;
        // Half the processors at most: guessers never take the whole machine from the searches.
        limits.checkThreads = std::clamp(ServerOptions::processors() / 2, 1, PasswordHash::kConcurrent);
        HttpFront front(service, banner, limits, &metrics);
        if (!front.start(options->listenHost, options->listenPort))
            return failWith(QStringLiteral("cannot listen on %1:%2").arg(options->listenHost).arg(options->listenPort));
        std::fprintf(stderr, "trovamesh-server: listening on %s:%d\n", qPrintable(options->listenHost), front.port());
        if (!options->metricsHost.isEmpty()) {
            if (!front.startMetrics(options->metricsHost, options->metricsPort))
                return failWith(QStringLiteral("cannot serve metrics on %1:%2")
                                    .arg(options->metricsHost)
                                    .arg(options->metricsPort));
            std::fprintf(stderr, "trovamesh-server: metrics on %s:%d\n", qPrintable(options->metricsHost),
                         front.metricsPort());
        }

        ProbeServer probe;
        if (options->probePort >= 0) {
            probe.setListenAddress(QHostAddress(options->listenHost));
            probe.setPort(quint16(options->probePort));
            if (!probe.start()) {
                front.stop();
                return failWith(QStringLiteral("cannot start the probe: ") + probe.errorString());
            }
            std::fprintf(stderr, "trovamesh-server: probe on %s:%d\n", qPrintable(options->listenHost), probe.port());
        }
        std::fflush(stderr);

        TerminationSignals stops;
        QObject::connect(&stops, &TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
        app.exec();
        probe.stop();
        front.stop();
        std::fprintf(stderr, "trovamesh-server: stopped\n");
    } catch (const std::exception& failure) {
        return failWith(QString::fromLocal8Bit(failure.what()));
    }
    return 0;
}
