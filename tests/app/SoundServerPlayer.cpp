// Plays through the desktop's default output ("/dev/dsound/1") the way the program does, for the sound-server
// playback test, which records what reaches the server. Runs for SECONDS, then prints "underruns N" and
// "cpu P" (the process's processor time over the run, in percent of one core).
//   sound-server-player tone PATH SECONDS         writes a steady 1 kHz tone as an MP3 of SECONDS
//   sound-server-player decks N SONG SECONDS      N decoder engines (the decks) playing SONG at once
//   sound-server-player cd FOLDER SECONDS         the CD player playing a disc image written to FOLDER
//   sound-server-player volume SONG SECONDS       one engine; every 400 ms the volume moves between 100 and 40,
//                                                 printing "volume LEVEL NANOSECONDS" (steady clock) at each call
#include "cd/CdDrives.h"
#include "cd/CdPlayer.h"
#include "engine/TXAPlayer.h"
#include "support/CdImages.h"
#include "support/ToneFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace {

void startEngine(TXAPlayer& player, const QString& song) {
    player.setOutput(QStringLiteral("/dev/dsound/1"));
    QObject::connect(&player, &EngineControl::engineError, [](int command, int code, const QString& text) {
        std::printf("error %d %d %s\n", command, code, text.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    player.openInput(song);
    player.play();
}

std::uint64_t nanosNow() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("tone")) {
        ToneSpec spec;
        spec.seconds = args[2].toDouble();
        return writeToneMp3(args[1], spec) ? 0 : 1;
    }
    if (args.size() < 3)
        return 2;
    const QString mode = args[0];
    const int seconds = args.last().toInt();
    std::vector<std::unique_ptr<TXAPlayer>> engines;
    std::unique_ptr<CdPlayer> cd;
    int level = 100;
    QTimer mover;

    if (mode == QLatin1String("decks") && args.size() == 4) {
        for (int i = 0; i < args[1].toInt(); ++i) {
            engines.push_back(std::make_unique<TXAPlayer>());
            startEngine(*engines.back(), args[2]);
        }
    } else if (mode == QLatin1String("volume") && args.size() == 3) {
        engines.push_back(std::make_unique<TXAPlayer>());
        startEngine(*engines.back(), args[1]);
        QObject::connect(&mover, &QTimer::timeout, [&] {
            level = level == 100 ? 40 : 100;
            const std::uint64_t at = nanosNow();
            engines.front()->setVolume(level);
            std::printf("volume %d %llu\n", level, static_cast<unsigned long long>(at));
            std::fflush(stdout);
        });
        QTimer::singleShot(1000, [&] { mover.start(400); });
    } else if (mode == QLatin1String("cd") && args.size() == 3) {
        const QString cue = writeCdImage(args[1] + QLatin1Char('/'), QStringLiteral("disc"), {{false, seconds + 5.0, 1000.0}});
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(cue));
        cd = std::make_unique<CdPlayer>();
        cd->OpenCdDevice(GetCDList().back());
        cd->click(CdPlayer::Play);
    } else {
        return 2;
    }
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::uint64_t underruns = 0;
    for (const auto& engine : engines)
        underruns += engine->underruns();
    if (cd)
        underruns += cd->engine()->underruns();
    std::printf("underruns %llu\n", static_cast<unsigned long long>(underruns));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("cpu %.1f\n", cpu * 100.0 / seconds);
    return 0;
}
