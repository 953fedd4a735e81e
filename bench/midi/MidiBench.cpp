// Measures the MIDI path on a JACK server of its own: the time from a controller's message leaving the
// controller to the engine's control message it causes (the pitch fader of deck 1), with the part inside
// Sonaro (from RtMidi's callback on), and the CPU the MIDI ports take while nothing moves.
#include "support/BenchSupport.h"
#include "app/MidiControls.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "midi/MidiPorts.h"
#include "support/JackDummyServer.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <RtMidi.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An engine that notes when it was last told the pitch.
class TimedEngine : public RecordingEngine {
public:
    qint64 pitchAt = 0; // window thread
    void setProperty(const QByteArray& name, int value) override {
        if (name == "OUTPUT.DIRECTSOUND.PITCH")
            pitchAt = nowNs();
        RecordingEngine::setProperty(name, value);
    }
};

struct Figures {
    double median = 0, worst = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

double cpuPercentOver(int ms) {
    const double before = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(ms);
    return 100.0 * (bench::cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QApplication app(argc, argv);
    setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
    const int period = argc > 1 ? std::atoi(argv[1]) : 256;
    JackDummyServer server(period);
    if (!server.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    RtMidiOut controller(RtMidi::UNIX_JACK, "mando");
    controller.openVirtualPort("salida");

    TempFolder dir;
    dir.write(QStringLiteral("sonaro.ini"), "1stRun=no\r\nX=0\r\nY=0\r\nMidiJack=si\r\n");
    QDir(dir.path()).mkpath(QStringLiteral("midi"));
    dir.write(QStringLiteral("midi/mando.txt"), "dispositivo=mando\nPitch1 = cc 1 0x10 absoluto\n");
    StartupOptions o;
    o.dataFolder = dir.path();
    o.outputDeviceCount = [] { return 1; };
    std::vector<TimedEngine*> engines;
    o.makeEngine = [&engines] {
        auto e = std::make_unique<TimedEngine>();
        engines.push_back(e.get());
        return e;
    };
    o.openUrl = [](const QUrl&) { return true; };
    TfMain main(o);
    main.show();
    if (main.midi()->ports().connectedSource().isEmpty()) {
        std::fprintf(stderr, "Sonaro did not connect to the controller\n");
        return 1;
    }
    TimedEngine& deck1 = *engines.at(0);
    std::atomic<qint64> arrivedAt{0}; // RtMidi's thread writes, the window thread reads
    QObject::connect(&main.midi()->ports(), &MidiPorts::messageReceived, &main.midi()->ports(),
                     [&arrivedAt] { arrivedAt = nowNs(); }, Qt::DirectConnection);

    std::vector<double> whole, inside;
    int lost = 0;
    for (int i = 0; i < 1001; ++i) {
        std::vector<unsigned char> cc{0xB0, 0x10, static_cast<unsigned char>(i % 2 ? 60 : 68)};
        if (i == 0)
            cc[2] = 64; // where the screen is: the fader takes over
        const qint64 sent = nowNs();
        controller.sendMessage(&cc);
        const qint64 deadline = sent + 2'000'000'000;
        while (deck1.pitchAt < sent && nowNs() < deadline)
            QCoreApplication::processEvents();
        if (deck1.pitchAt < sent) {
            ++lost;
            continue;
        }
        if (i > 0) {
            whole.push_back(double(deck1.pitchAt - sent) / 1e6);
            inside.push_back(double(deck1.pitchAt - arrivedAt.load()) / 1e6);
        }
        // Messages come at a hand's pace, never in step with the server's cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i * 7919) % 5000));
    }
    const Figures w = figures(whole), in = figures(inside);
    std::printf("JACK period %d frames at 48 kHz (%.1f ms)\n", period, period / 48.0);
    std::printf("controller to engine:     median %.2f ms, worst %.2f ms (%zu messages, %d lost)\n", w.median,
                w.worst, whole.size(), lost);
    std::printf("  inside Sonaro:          median %.3f ms, worst %.3f ms (RtMidi's callback to the engine)\n",
                in.median, in.worst);

    const double withMidi = cpuPercentOver(10000);
    main.midi()->ports().open(false); // JACK let go of; no ALSA sequencer here means no MIDI at all
    const double without = cpuPercentOver(10000);
    std::printf("window idle, MIDI on JACK: %.3f %% of one core; without MIDI: %.3f %%; the MIDI path: %.3f %%\n",
                withMidi, without, withMidi - without);
    main.close();
    return 0;
}
