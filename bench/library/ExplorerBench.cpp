// Listing a folder of 5,000 tagged songs in the song explorer: the whole listing, how soon the names show,
// and the longest the window thread is kept busy at one time; songs with an ID3v1 block (argument 0) beside
// songs with only an ID3v2.3 tag (argument 1).
#include "support/ToneFiles.h"
#include "support/BenchSupport.h"
#include "support/TaggedFiles.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerPage.h"
#include "library/FolderScan.h"
#include "library/Id3v2Reader.h"
#include "library/TID3.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSongs = 5000;

struct Fixture {
    QTemporaryDir songs;
    QTemporaryDir newer;
    QTemporaryDir empty;

    Fixture() {
        const QByteArray body(4096, '\x55');
        for (int i = 0; i < kSongs; ++i) {
            const QByteArray tag = id3v1Block({.title = "Cancion " + QByteArray::number(i), .artist = "Artista",
                                               .album = "Album", .genre = static_cast<unsigned char>(i % 80)});
            // Names in no particular order, so the sort has work to do.
            const QString name = QStringLiteral("/%1 cancion.mp3").arg((i * 7919) % 100003);
            QFile f(songs.path() + name);
            if (f.open(QIODevice::WriteOnly))
                f.write(body + tag);
            QFile g(newer.path() + name);
            if (g.open(QIODevice::WriteOnly))
                g.write(id3v23Tag(QStringLiteral("Canción %1").arg(i), QStringLiteral("Artista"),
                                  QStringLiteral("Álbum")) +
                        body);
        }
    }
    QString songFolder(bool id3v2 = false) const { return (id3v2 ? newer : songs).path() + QLatin1Char('/'); }
    QString emptyFolder() const { return empty.path() + QLatin1Char('/'); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ExplorerList5k(benchmark::State& state) {
    Fixture& fx = fixture();
    ExplorerPage page;
    page.resize(618, 176);
    page.show();
    double firstRows = 0, longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.setFolder(fx.emptyFolder());
        while (page.isListing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        bool shown = false;
        // The window thread is busy from waking up until it next waits for events.
        QElapsedTimer busy;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
        const auto blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (busy.isValid())
                longestStall = std::max(longestStall, double(busy.nsecsElapsed()) / 1e6);
            busy.invalidate();
        });
        busy.start();
        page.setFolder(fx.songFolder(state.range(0) == 1));
        while (page.isListing()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!shown && page.songModel()->songCount() > 0) {
                shown = true;
                firstRows = double(total.nsecsElapsed()) / 1e6;
            }
        }
        QObject::disconnect(awake);
        QObject::disconnect(blocking);
        if (page.songModel()->songCount() != kSongs)
            state.SkipWithError("not every song was listed");
    }
    state.counters["names_shown_ms"] = firstRows;
    state.counters["longest_busy_ms"] = longestStall;
}
BENCHMARK(BM_ExplorerList5k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's second half alone, on one thread: the tags of 5,000 songs (ID3v1, argument 0; ID3v2.3, 1).
void BM_ReadTags5k(benchmark::State& state) {
    Fixture& fx = fixture();
    const QString folder = fx.songFolder(state.range(0) == 1);
    const QStringList names = FolderScan::songNames(folder);
    TID3 reader;
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(FolderScan::readTags(folder + name, reader));
}
BENCHMARK(BM_ReadTags5k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What TagLib's parse of one common ID3v2.3 tag (three texts, then that much padding) costs, in memory.
void BM_ParseId3v2Tag(benchmark::State& state) {
    const QByteArray tag = id3v23Tag(QStringLiteral("Canción 1"), QStringLiteral("Artista"), QStringLiteral("Álbum"),
                                     int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseId3v2Tag(tag));
}
BENCHMARK(BM_ParseId3v2Tag)->Arg(0)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The worker's first half alone: reading the folder and sorting 5,000 names.
void BM_SongNames5k(benchmark::State& state) {
    Fixture& fx = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderScan::songNames(fx.songFolder()));
}
BENCHMARK(BM_SongNames5k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
