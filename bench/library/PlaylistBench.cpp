// Adding 10,000 tagged songs to a playlist (with ID3v1 blocks, argument 0, or only ID3v2.3 tags, argument 1),
// and loading and saving a 10,000-entry playlist file.
#include "support/ToneFiles.h"
#include "support/BenchSupport.h"
#include "support/TaggedFiles.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "library/PlaylistView.h"
#include "library/TID3.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Number of songs in each fixture list and of records in the playlist file; every benchmark here
// walks all of them.
constexpr int kSongs = 10000;

// Peak resident set size of the whole process so far, not of one benchmark: ru_maxrss counts
// kilobytes on Linux, so dividing by 1024 gives megabytes, and the value only grows across the
// benchmarks run in this process.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// 10,000 small MP3-named files, each ending in an ID3v1 block, made once.
struct Fixture {
    QTemporaryDir dir;
    // Paths are kept as encoded file-name bytes, the form the system calls in
    // BM_ReadLast128Only10k take directly.
    QList<QByteArray> songs;
    QList<QByteArray> newerSongs; // ID3v2.3 only
    QString plist;

    Fixture() {
        // Each song is 4096 filler bytes. The older files put the ID3v1 block after them, at the
        // end, and the newer files put the ID3v2.3 tag before them, at the start. A file that
        // cannot be opened is still listed.
        QByteArray body(4096, '\x55');
        for (int i = 0; i < kSongs; ++i) {
            // Genre cycles through 0 to 79, e.g. song 85 gets genre 5.
            const QByteArray tag = id3v1Block({.title = "Cancion " + QByteArray::number(i), .artist = "Artista",
                                               .genre = static_cast<unsigned char>(i % 80)});
            const QString path = dir.path() + QStringLiteral("/cancion%1.mp3").arg(i);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(body + tag);
            songs.append(QFile::encodeName(path));
            const QString newer = dir.path() + QStringLiteral("/nueva%1.mp3").arg(i);
            QFile g(newer);
            if (g.open(QIODevice::WriteOnly))
                g.write(id3v23Tag(QStringLiteral("Canción %1").arg(i), QStringLiteral("Artista"), QString()) + body);
            newerSongs.append(QFile::encodeName(newer));
        }
        QList<PlaylistRecord> records;
        for (int i = 0; i < kSongs; ++i)
            records.append({songs[i], "Artista - Cancion " + QByteArray::number(i), 180 + i % 200});
        plist = dir.path() + QStringLiteral("/PList1.dat");
        writeRecordFile(plist, records);
    }
};

// Built on the first call only, then shared by every benchmark; the temporary folder and its files
// go away when the static is destroyed at exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

using bench::PaintCounter;

// Runs the event loop five times with 5 ms sleeps between, about 25 ms in all, so that showing or
// tearing down the view has finished its queued work before timing resumes.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// The floor: only reading each file's last 128 bytes, with plain system calls.
void BM_ReadLast128Only10k(benchmark::State& state) {
    const Fixture& f = fixture();
    char block[128];
    for (auto _ : state) {
        int found = 0;
        for (const QByteArray& p : f.songs) {
            const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Files shorter than 128 bytes fail the seek and are not counted; only the first byte
            // of the block is compared with the 'T' that starts an ID3v1 block.
            if (::lseek(fd, -128, SEEK_END) >= 0 && ::read(fd, block, 128) == 128 && block[0] == 'T')
                ++found;
            ::close(fd);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadLast128Only10k)->Unit(benchmark::kMillisecond);

// The explorer's bulk reader over the same files.
void BM_LeeTag10k(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // A fresh reader each iteration; found counts the files for which LeeTag returns 128.
        TID3 id3;
        int found = 0;
        for (const QByteArray& p : f.songs)
            found += id3.LeeTag(QFile::decodeName(p)) == 128;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LeeTag10k)->Unit(benchmark::kMillisecond);

void BM_AgregaCanciones10k(benchmark::State& state) {
    const Fixture& f = fixture();
    int paints = 0;
    for (auto _ : state) {
        // Building and showing the view is untimed, and the paint counter is zeroed after
        // settling, so it holds only the paints caused by the add and its redraw.
        state.PauseTiming();
        auto model = std::make_unique<PlaylistModel>();
        model->setDataFolder(f.dir.path() + QLatin1Char('/'));
        auto view = std::make_unique<PlaylistView>();
        view->setPlaylistModel(model.get());
        view->resize(300, 400);
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);
        view->show();
        settle();
        counter.paints = 0;
        state.ResumeTiming();

        AgregaCanciones(*model, state.range(0) == 1 ? f.newerSongs : f.songs);
        QCoreApplication::processEvents(); // the redraw

        state.PauseTiming();
        settle();
        // Each iteration overwrites paints, so the reported counter is the last iteration's.
        paints = counter.paints;
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["viewport_paints"] = paints;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AgregaCanciones10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same without a view: what the model and the tag reading cost alone.
void BM_AgregaCancionesModelOnly10k(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        PlaylistModel model;
        model.setDataFolder(f.dir.path() + QLatin1Char('/'));
        AgregaCanciones(model, f.songs);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_AgregaCancionesModelOnly10k)->Unit(benchmark::kMillisecond);

void BM_LoadPList10k(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        PlaylistModel model;
        model.loadFromFile(f.plist);
        benchmark::DoNotOptimize(model.count());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LoadPList10k)->Unit(benchmark::kMillisecond);

void BM_SavePList10k(benchmark::State& state) {
    const Fixture& f = fixture();
    // The model is loaded once outside the loop, so only saving is timed, and each iteration
    // overwrites the same output file.
    PlaylistModel model;
    model.loadFromFile(f.plist);
    const QString out = f.dir.path() + QStringLiteral("/PList2.dat");
    for (auto _ : state)
        model.saveToFile(out);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_SavePList10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runWidgetBenchmarks(argc, argv); }
