// Measures the running main window: CPU in % of one core while idle and while both decks play, and the time
// from moving a deck's volume slider to the changed level in the samples leaving the engine's chain.
#include "support/BenchSupport.h"
#include "app/SonaroApplication.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "decks/DeckLayout.h"
#include "decks/Decks.h"
#include "dsp/TfFX.h"
#include "engine/FeedbackModule.h"
#include "engine/TXAPlayer.h"
#include "library/AgregaCanciones.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::cpuSeconds;

// CPU of the whole process over a stretch of running the event loop, in % of one core.
double cpuPercentOver(int ms) {
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(ms);
    return 100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

// A feedback module that notes when the fed samples first fall silent.
class SilenceProbe : public FeedbackModule {
public:
    std::atomic<qint64> silentAt{0}; // monotonic ns of the first silent block since arm()
    QElapsedTimer clock;
    void arm() {
        silentAt = 0;
        armed = true;
    }
    std::atomic<bool> armed{false};

    int nameTest(const QByteArray& name) const override { return name == "Probe" ? 0 : -1; }
    int describe(ModuleInfo&, unsigned) override { return 0; }
    int createInstance(const FeedbackSettings&, std::unique_ptr<FeedbackInstance>& out) override {
        out = std::make_unique<FeedbackInstance>();
        return 0;
    }
    int destroyInstance(std::unique_ptr<FeedbackInstance>) override { return 0; }
    int command(int, const QByteArray&) override { return 0; }
    int feed(FeedbackInstance*, int channels, int n, const std::int16_t* data) noexcept override {
        if (!armed)
            return 0;
        int peak = 0;
        for (int i = 0; i < channels * n; ++i)
            peak = std::max(peak, std::abs(int(data[i])));
        if (peak < 100 && silentAt == 0) {
            silentAt = clock.nsecsElapsed();
            armed = false;
        }
        return 0;
    }
};

void measureWindow(TempFolder& dir) {
    QStringList songs;
    for (int i = 0; i < 2; ++i) {
        ToneSpec spec;
        spec.seconds = 40;
        spec.frequency = 330.0 * (i + 1);
        spec.title = i == 0 ? "Uno" : "Dos";
        songs << dir.file(QStringLiteral("long%1.mp3").arg(i));
        writeToneMp3(songs.last(), spec);
    }
    dir.write("sonaro.ini", "1stRun=no\r\n");
    StartupOptions options;
    options.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
    options.dataFolder = dir.path();
    options.outputDeviceCount = [] { return 0; };
    TfMain main(options);
    main.show();
    QTest::qWait(1500);
    const double idle = cpuPercentOver(10000);
    AgregaCanciones(main.playlist(1), QStringList{songs[0]}, &main);
    AgregaCanciones(main.playlist(2), QStringList{songs[1]}, &main);
    main.playlist(1).select(0);
    main.playlist(2).select(0);
    main.deck(1).sbPlay->click();
    main.deck(2).sbPlay->click();
    QTest::qWait(1500);
    const double playing = cpuPercentOver(10000);
    // Key lock on both decks at pitch 1080: the time-stretchers run on both decoding threads.
    for (TDJPlayer* d : {&main.deck(1), &main.deck(2)}) {
        d->sbKey->setChecked(true);
        d->sPitch->setValue(80);
    }
    QTest::qWait(1500);
    const double keyLocked = cpuPercentOver(10000);
    for (TDJPlayer* d : {&main.deck(1), &main.deck(2)}) {
        d->sbKey->setChecked(false);
        d->sPitch->setValue(0);
    }
    // All three display layers on both decks, the effects window shown.
    FxSettings fx = main.effectsWindow()->state();
    fx.show = true;
    for (auto& d : fx.decks)
        d.espectro = d.onda = d.picos = true;
    main.effectsWindow()->restore(fx);
    QTest::qWait(1000);
    const double displays = cpuPercentOver(10000);
    // Both decks stopped with the effects window still open: once the displays have fallen to rest.
    main.deck(1).sbStop->click();
    main.deck(2).sbStop->click();
    QTest::qWait(3000);
    const double restingDisplays = cpuPercentOver(10000);
    std::printf("window idle:              %5.2f %% of one core\n", idle);
    std::printf("both decks playing:       %5.2f %% of one core\n", playing);
    std::printf("  with key lock at 1080:  %5.2f %% of one core\n", keyLocked);
    std::printf("  with all displays on:   %5.2f %% of one core\n", displays);
    std::printf("stopped, effects window:  %5.2f %% of one core\n", restingDisplays);
    main.close();
}

void measureLatency(TempFolder& dir) {
    ToneSpec spec;
    spec.seconds = 60;
    const QString song = dir.file(QStringLiteral("latency.mp3"));
    writeToneMp3(song, spec);
    QWidget window, page;
    TXAPlayer xp1, xp2;
    xp1.setOutput(QStringLiteral("null:"));
    auto probe = std::make_shared<SilenceProbe>();
    probe->clock.start();
    xp1.registerFeedbackModule(probe);
    xp1.selectFeedbackModule("Probe", 0);
    xp1.setFeedbackRate(1000);
    xp1.startFeedback();
    PlaylistModel list1, list2;
    TDJPlayer d1, d2;
    buildDeckControls(&window, d1, 1, &xp1, &list1);
    buildDeckControls(&window, d2, 2, &xp2, &list2);
    Decks decks(d1, d2, buildMixerControls(&page, d1, d2), {});
    AgregaCanciones(list1, QStringList{song});
    list1.select(0);
    d1.sbPlay->click();
    QTest::qWait(1000);
    std::vector<double> ms;
    for (int i = 0; i < 15; ++i) {
        d1.sVol->setValue(100);
        QTest::qWait(300 + 37 * i % 100);
        probe->arm();
        const qint64 moved = probe->clock.nsecsElapsed();
        d1.sVol->setValue(0);
        QElapsedTimer waited;
        waited.start();
        while (probe->silentAt == 0 && waited.elapsed() < 1000)
            QTest::qWait(1);
        if (probe->silentAt != 0)
            ms.push_back(double(probe->silentAt - moved) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        std::printf("volume slider to chain:   median %.1f ms, worst %.1f ms (%zu moves); the output ring adds "
                    "at most 20 ms\n",
                    ms[ms.size() / 2], ms.back(), ms.size());
    xp1.stop();
}

// Adding 1,000 songs to a playlist: the time until the window answers again (a zero timer posted right after
// the songs fires), the songs' tempo analysis then running behind on its own thread.
void measureAddThousand(TempFolder& dir) {
    ToneSpec spec;
    spec.seconds = 5;
    const QString first = dir.file(QStringLiteral("add0.mp3"));
    writeToneMp3(first, spec);
    QStringList songs{first};
    for (int i = 1; i < 1000; ++i) {
        songs << dir.file(QStringLiteral("add%1.mp3").arg(i));
        QFile::copy(first, songs.last());
    }
    StartupOptions options;
    options.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
    options.dataFolder = dir.path();
    options.outputDeviceCount = [] { return 0; };
    TfMain main(options);
    main.show();
    QTest::qWait(1000);
    std::vector<double> ms;
    for (int round = 0; round < 5; ++round) {
        main.playlist(1).clear();
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        AgregaCanciones(main.playlist(1), songs, &main);
        bool answered = false;
        QTimer::singleShot(0, &main, [&] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("adding 1,000 songs:       median %.1f ms until the window answers (best %.1f)\n", ms[ms.size() / 2],
                ms.front());
    main.close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applySonaroLook();
    setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
    TempFolder dir;
    measureWindow(dir);
    measureLatency(dir);
    TempFolder addDir;
    measureAddThousand(addDir);
    return 0;
}
