// Measures the MIDI path on a JACK server of its own: the time from a controller's message leaving the
// controller to the engine's control message it causes (the pitch fader of deck 1), with the part inside
// Sonaro (from the ports' message signal on), and the CPU the MIDI ports take while nothing moves.
// Argument: the JACK period in frames (256).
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
#include <QFile>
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

// The process's threads.
QStringList tasks() { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

// Nanoseconds the threads have run on a CPU so far (the scheduler's statistics).
qint64 runTimeNs(const QStringList& threads) {
    qint64 total = 0;
    for (const QString& tid : threads) {
        QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QApplication app(argc, argv);
    setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
    const int period = argc > 1 ? std::atoi(argv[1]) : 256;

    // Wanting JACK with no server running: how long the ports take to find that out.
    qputenv("JACK_DEFAULT_SERVER", "sonaro-bench-nobody");
    std::vector<double> lookUps;
    for (int i = 0; i < 20; ++i) {
        const qint64 start = nowNs();
        MidiPorts nothing;
        nothing.open(true);
        nothing.openUnconnected();
        lookUps.push_back(double(nowNs() - start) / 1e6);
    }
    const Figures none = figures(lookUps);
    std::printf("no JACK server, MIDI up:  median %.2f ms, worst %.2f ms (20 starts)\n", none.median, none.worst);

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
    std::printf("  inside Sonaro:          median %.3f ms, worst %.3f ms (the ports' message signal to the engine)\n",
                in.median, in.worst);

    main.close();

    // The MIDI ports at rest: the run time of the threads they bring (JACK's client threads), from the
    // scheduler's own count, while the window thread sleeps.
    const QStringList before = tasks();
    MidiPorts ports;
    ports.open(true);
    ports.connectTo(QStringLiteral("mando"));
    QStringList theirs;
    for (const QString& task : tasks())
        if (!before.contains(task))
            theirs << task;
    constexpr int kRestMs = 20000;
    const qint64 startNs = runTimeNs(theirs);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(kRestMs);
    const double percent = 100.0 * double(runTimeNs(theirs) - startNs) / double(wall.nsecsElapsed());
    std::printf("MIDI ports at rest:       %.3f %% of one core (%lld threads, %d s)\n", percent,
                static_cast<long long>(theirs.size()), kRestMs / 1000);
    return 0;
}
