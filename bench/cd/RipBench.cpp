// Ripping and encoding the three tracks of a 10-minute BIN/CUE image at quality 8, against reading them with
// cd-paranoia and encoding the WAVs with lame at the same work (128 kbit/s CBR, quality 2), one after the
// other as a shell script would. The figure to read is the ratio of our time to the peers' (lower is better):
// the median of interleaved pairs (9 unless the argument says otherwise) and its spread. Then the FLAC rip
// against cd-paranoia and flac -5, and a verified FLAC rip against a plain one, both as the same ratio. The last
// benchmark is the window thread's longest busy stretch while the CD page rips.
#include "support/BenchSupport.h"
#include "BenchDisc.h"
#include "cd/CdDrives.h"
#include "cd/CdPage.h"
#include "cd/RipBatch.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::kTrackSeconds;
using bench::kTracks;

QTemporaryDir& folder() { return bench::discFolder(); }
const QString& image() { return bench::discImage(); }

class QuietListener : public RipListener {
public:
    void selectRow(int) override {}
    void status(int, const QString&) override {}
    bool ask(const QString&) override { return true; }
    void message(const QString&) override {}
};

// Our rip of the three tracks: MP3 at quality 8 unless told otherwise.
double ripWithSonaro(const QString& rips, RipFormat format = RipFormat::Mp3, bool verify = false) {
    QDir(rips).removeRecursively();
    RipSettings settings;
    settings.format = format;
    settings.verify = verify;
    settings.drive.device = QFile::encodeName(image()).toStdString();
    settings.drive.image = true;
    settings.folder = rips + QLatin1Char('/');
    settings.scratch = folder().filePath(QStringLiteral("Swap.dat"));
    settings.calidad = 8;
    RipBatch::prepareFolder(settings.folder);
    std::vector<RipRow> rows;
    for (int t = 0; t < kTracks; ++t)
        rows.push_back(RipRow{QStringLiteral("Pista %1").arg(t + 1), t * kTrackSeconds * 75, kTrackSeconds * 75, true});
    QuietListener listener;
    QElapsedTimer clock;
    clock.start();
    RipBatch(settings, rows, listener).run();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// CPU seconds (user and system) of the peer processes that have ended so far.
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool run(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// cd-paranoia reads the three tracks into WAVs, then lame encodes each at 128 kbit/s CBR, quality 2.
double ripWithPeers(const QString& work) {
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QElapsedTimer clock;
    clock.start();
    if (!run(QStringLiteral("cd-paranoia"), {QStringLiteral("-q"), QStringLiteral("-d"), image(), QStringLiteral("-B"), QStringLiteral("1-3")}, work))
        return -1;
    for (int t = 1; t <= kTracks; ++t) {
        const QString wav = QString::asprintf("track%02d.cdda.wav", t);
        const QStringList args{QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr"),
                               QStringLiteral("-q"), QStringLiteral("2"), wav, QString::asprintf("track%02d.mp3", t)};
        if (!run(QStringLiteral("lame"), args, work))
            return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// cd-paranoia reads the three tracks into WAVs, then flac compresses each at level 5.
double flacWithPeers(const QString& work) {
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QElapsedTimer clock;
    clock.start();
    if (!run(QStringLiteral("cd-paranoia"), {QStringLiteral("-q"), QStringLiteral("-d"), image(), QStringLiteral("-B"), QStringLiteral("1-3")}, work))
        return -1;
    for (int t = 1; t <= kTracks; ++t) {
        const QStringList args{QStringLiteral("--silent"), QStringLiteral("-5"), QString::asprintf("track%02d.cdda.wav", t)};
        if (!run(QStringLiteral("flac"), args, work))
            return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The machine's one-minute load average: the cores are shared, and the figures mean little without it.
double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

void BM_RipThreeTracksAgainstPeers(benchmark::State& state) {
    image();
    const int pairs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> ours, peers, ratios, cpuRatios;
        const double loadBefore = loadAverage();
        for (int pair = 0; pair < pairs; ++pair) {
            double mine = 0, mineCpu = 0, peer = 0, peerCpu = 0;
            auto runOurs = [&] {
                const double cpu0 = bench::cpuSeconds();
                mine = ripWithSonaro(folder().filePath(QStringLiteral("sonaro")));
                mineCpu = bench::cpuSeconds() - cpu0;
            };
            auto runPeers = [&] {
                const double child0 = childCpuSeconds();
                peer = ripWithPeers(folder().filePath(QStringLiteral("peer")));
                peerCpu = childCpuSeconds() - child0;
            };
            // Each side goes first in every other pair, so a change in the machine's load falls on both.
            if (pair % 2 == 0) {
                runOurs();
                runPeers();
            } else {
                runPeers();
                runOurs();
            }
            if (peer < 0) {
                state.SkipWithError("cd-paranoia or lame failed (scripts/install-deps installs them)");
                return;
            }
            ours.push_back(mine);
            peers.push_back(peer);
            ratios.push_back(mine / peer);
            cpuRatios.push_back(mineCpu / peerCpu);
        }
        const double loadAfter = loadAverage();
        state.SetIterationTime(median(ours));
        state.counters["pairs"] = pairs;
        state.counters["sonaro_s"] = median(ours);
        state.counters["peer_s"] = median(peers);
        state.counters["ratio_median"] = median(ratios);
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["cpu_ratio_median"] = median(cpuRatios);
        std::printf("rip / (cd-paranoia + lame -q 2 -b 128 --cbr), %d pairs: median %.3f, spread %.3f-%.3f; "
                    "ours %.2f s, peers %.2f s (medians); CPU ours/peers %.3f; load average %.2f before, %.2f after\n",
                    pairs, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), median(ours), median(peers), median(cpuRatios),
                    loadBefore, loadAfter);
        std::string all;
        for (double r : ratios)
            all += QString::asprintf(" %.3f", r).toStdString();
        std::printf("ratios in order:%s\n", all.c_str());
    }
}

// Two ways of doing the same work, timed in interleaved pairs (each side first in every other pair, so a change
// in the machine's load falls on both); prints the median ratio a / b, its spread and the load average.
void comparePairs(benchmark::State& state, const char* what, const std::function<double()>& a,
                  const std::function<double()>& b) {
    const int pairs = static_cast<int>(state.range(0));
    std::vector<double> as, bs, ratios;
    const double loadBefore = loadAverage();
    for (int pair = 0; pair < pairs; ++pair) {
        double ta = 0, tb = 0;
        if (pair % 2 == 0) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        if (ta < 0 || tb < 0) {
            state.SkipWithError("a peer failed (scripts/install-deps installs cd-paranoia; the flac anchor needs flac)");
            return;
        }
        as.push_back(ta);
        bs.push_back(tb);
        ratios.push_back(ta / tb);
    }
    const double loadAfter = loadAverage();
    state.SetIterationTime(median(as));
    state.counters["pairs"] = pairs;
    state.counters["a_s"] = median(as);
    state.counters["b_s"] = median(bs);
    state.counters["ratio_median"] = median(ratios);
    std::printf("%s, %d pairs: median %.3f, spread %.3f-%.3f; %.2f s against %.2f s (medians); load average %.2f "
                "before, %.2f after\n",
                what, pairs, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(as), median(bs), loadBefore, loadAfter);
}

void BM_FlacRipAgainstPeers(benchmark::State& state) {
    image();
    for (auto _ : state)
        comparePairs(state, "FLAC rip / (cd-paranoia + flac -5)",
                     [] { return ripWithSonaro(folder().filePath(QStringLiteral("sonaro")), RipFormat::Flac); },
                     [] { return flacWithPeers(folder().filePath(QStringLiteral("peer"))); });
}

void BM_VerifiedOverPlainRip(benchmark::State& state) {
    image();
    for (auto _ : state)
        comparePairs(state, "verified FLAC rip / plain FLAC rip",
                     [] { return ripWithSonaro(folder().filePath(QStringLiteral("verified")), RipFormat::Flac, true); },
                     [] { return ripWithSonaro(folder().filePath(QStringLiteral("plain")), RipFormat::Flac); });
}

// The longest stretch the window thread spends between two waits for events, while the page rips all three
// tracks and a 10 ms timer keeps the loop turning as an idle window's would.
void BM_WindowThreadDuringRip(benchmark::State& state) {
    qputenv("SONARO_CD_IMAGES", QFile::encodeName(image()));
    const QString data = folder().filePath(QStringLiteral("page/"));
    QDir().mkpath(data);
    for (auto _ : state) {
        CdPageSettings settings;
        settings.unidadCD = [] { return static_cast<int>(GetCDList().size()) - 1; };
        settings.calidadRip = [] { return 8; };
        settings.dirRip = [data] { return data + QStringLiteral("rips/"); };
        settings.dataFolder = data;
        settings.output = QStringLiteral("null:");
        QDir(data + QStringLiteral("rips")).removeRecursively();
        CdPage page(settings);
        page.resize(618, 182);
        page.show();
        page.sbCDClick();

        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        using Clock = std::chrono::steady_clock;
        Clock::time_point awake = Clock::now();
        double longest = 0;
        auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awake = Clock::now(); });
        auto b = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - awake).count());
        });
        QTimer tick;
        tick.start(10);
        QEventLoop loop;
        QObject::connect(&page, &CdPage::ripFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &page, [&] {
            awake = Clock::now();
            page.sbRipClick();
        });
        loop.exec();
        QObject::disconnect(a);
        QObject::disconnect(b);
        state.counters["longest_busy_ms"] = longest;
    }
}

BENCHMARK(BM_RipThreeTracksAgainstPeers)->Arg(9)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FlacRipAgainstPeers)->Arg(5)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_VerifiedOverPlainRip)->Arg(3)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WindowThreadDuringRip)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
