#include "app/MidiControls.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "decks/TDJPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "midi/MidiPorts.h"
#include "support/JackDummyServer.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <RtMidi.h>
#include <cstdio>
#include <unistd.h>

namespace {

// A controller on the test's own JACK server: a client that sends from "mando:salida" and records what
// comes into its "entrada".
class TestController {
public:
    TestController() : out_(RtMidi::UNIX_JACK, "mando"), in_(RtMidi::UNIX_JACK, "mando-luces") {
        out_.openVirtualPort("salida");
        in_.setCallback(&TestController::onInput, this);
        in_.openVirtualPort("entrada");
    }

    void send(std::vector<unsigned char> bytes) { out_.sendMessage(&bytes); }

    bool received(const std::vector<unsigned char>& bytes) {
        QMutexLocker lock(&mutex_);
        return std::find(received_.begin(), received_.end(), bytes) != received_.end();
    }
    void forget() {
        QMutexLocker lock(&mutex_);
        received_.clear();
    }

private:
    static void onInput(double, std::vector<unsigned char>* message, void* self) {
        auto* c = static_cast<TestController*>(self);
        QMutexLocker lock(&c->mutex_);
        c->received_.push_back(*message);
    }

    RtMidiOut out_;
    RtMidiIn in_;
    QMutex mutex_;
    std::vector<std::vector<unsigned char>> received_; // guarded by mutex_ (JACK's thread writes)
};

} // namespace

// A MIDI controller on the real main window, through a JACK server of the test's own (dummy driver).
class MidiWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<JackDummyServer> jackd_;

    StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 0; };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    // A window on a data folder whose midi/mando.txt holds mapping, with one song in playlist 1, connected
    // to the test's controller.
    std::unique_ptr<TfMain> started(const TempFolder& dir, const QByteArray& mapping) {
        dir.write(QStringLiteral("sonaro.ini"), "1stRun=no\r\nX=0\r\nY=0\r\nMidiJack=si\r\n");
        QDir(dir.path()).mkpath(QStringLiteral("midi"));
        dir.write(QStringLiteral("midi/mando.txt"), mapping);
        auto main = std::make_unique<TfMain>(options(dir));
        main->show();
        [&] {
            QVERIFY(main->midi() != nullptr);
            QCOMPARE(main->midi()->ports().backend(), MidiPorts::Backend::Jack);
            QCOMPARE(main->midi()->ports().connectedSource(), QStringLiteral("mando:salida"));
        }();
        ToneSpec spec;
        spec.seconds = 30;
        spec.frequency = 440;
        spec.title = "Al aire";
        spec.artist = "Prueba";
        const QString song = dir.file(QStringLiteral("uno.mp3"));
        if (!writeToneMp3(song, spec))
            qFatal("no tone");
        AgregaCanciones(main->playlist(1), {song}, main.get());
        main->playlist(1).select(0);
        return main;
    }

    // Sends one message and waits until the window has handled it (handlers run in the order connected).
    static void sendAndWait(TfMain& main, TestController& c, std::vector<unsigned char> bytes) {
        int handled = 0;
        QObject context;
        QObject::connect(&main.midi()->ports(), &MidiPorts::messageReceived, &context, [&] { ++handled; },
                         Qt::QueuedConnection);
        c.send(std::move(bytes));
        QTRY_COMPARE_WITH_TIMEOUT(handled, 1, 5000);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        jackd_ = std::make_unique<JackDummyServer>();
        if (!jackd_->error().isEmpty())
            QFAIL(qPrintable(jackd_->error()));
    }

    void cleanupTestCase() {
        // What the server said (its xruns, say), for a failure on a loaded machine.
        if (jackd_ && qEnvironmentVariableIsSet("SONARO_SHOW_JACKD"))
            std::fputs(jackd_->output().constData(), stderr);
        jackd_.reset();
    }

    // Wanting JACK where no server runs: no server is started, nothing is said, and MIDI goes on without JACK.
    void withoutAServerStartsQuietly() {
        const QByteArray ours = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", "sonaro-nobody-" + QByteArray::number(::getpid()));
        TempFolder dir;
        const QString errors = dir.file(QStringLiteral("stderr.txt"));
        std::fflush(stderr);
        const int saved = ::dup(2);
        FILE* capture = std::fopen(QFile::encodeName(errors).constData(), "w");
        QVERIFY(capture != nullptr);
        ::dup2(::fileno(capture), 2);
        MidiPorts ports;
        ports.open(true);
        ports.openUnconnected();
        const QStringList sources = ports.sourceNames();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fclose(capture);
        const bool serverStarted = JackDummyServer::answers();
        qputenv("JACK_DEFAULT_SERVER", ours);

        QVERIFY(ports.backend() != MidiPorts::Backend::Jack);
        QCOMPARE(dir.read(QStringLiteral("stderr.txt")), QByteArray());
        QVERIFY(!serverStarted);
    }

    void noteOnPlaysDeckOneAndItsLightComesBack() {
        TestController c;
        TempFolder dir;
        auto main = started(dir, "dispositivo=mando\nReproducir1 = note 1 36\nJog1 = cc 1 0x20 relativo\n");
        QLabel* status = main->deck(1).lEstado;
        QVERIFY(status->text() != QStringLiteral("Reproduciendo"));

        c.send({0x90, 36, 100});
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Reproduciendo"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(c.received({0x90, 36, 127}), 5000);

        // The jog wheel ten steps forward: the position slider moves and the deck seeks there, so the
        // engine's own position reports keep it there.
        DJSlider* position = main->deck(1).sPos;
        const int before = position->value();
        c.send({0xB0, 0x20, 10});
        QTRY_VERIFY_WITH_TIMEOUT(position->value() >= before + 10, 5000);
        QTest::qWait(1000);
        QVERIFY2(position->value() >= before + 10, qPrintable(QString::number(position->value())));
        c.send({0xB0, 0x20, 128 - 20}); // twenty back
        QTRY_VERIFY_WITH_TIMEOUT(position->value() < before + 10, 5000);

        // Detener on the screen: the light goes out.
        main->deck(1).sbStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(c.received({0x90, 36, 0}), 5000);
        main->close();
    }

    void pitchSweepTakesOverSoftly() {
        TestController c;
        TempFolder dir;
        auto main = started(dir, "dispositivo=mando\nPitch1 = cc 1 0x10 absoluto\n");
        DJSlider* pitch = main->deck(1).sPitch;
        QCOMPARE(pitch->minimum(), -500);
        QCOMPARE(pitch->maximum(), 500);
        pitch->setValue(200); // where the mouse left it; the hardware fader is at the bottom
        const QString shown = main->deck(1).lPitch->text();

        for (unsigned char v : {0, 16, 32, 48, 64, 80}) {
            sendAndWait(*main, c, {0xB0, 0x10, v});
            QCOMPARE(pitch->value(), 200);
        }
        QCOMPARE(main->deck(1).lPitch->text(), shown);
        sendAndWait(*main, c, {0xB0, 0x10, 96}); // past the screen's value: the fader takes over
        QCOMPARE(pitch->value(), -500 + 756);
        QVERIFY(main->deck(1).lPitch->text() != shown);
        sendAndWait(*main, c, {0xB0, 0x10, 127});
        QCOMPARE(pitch->value(), 500);

        // The mouse moves the slider: the hardware must catch it again, from above this time.
        pitch->setValue(-300);
        sendAndWait(*main, c, {0xB0, 0x10, 120});
        QCOMPARE(pitch->value(), -300);
        sendAndWait(*main, c, {0xB0, 0x10, 10});
        QCOMPARE(pitch->value(), -500 + 79);
        main->close();
    }

    void learnBindsAControlAndWritesTheFile() {
        TestController c;
        TempFolder dir;
        const QByteArray mapping = "# mi mando\ndispositivo=mando\nReproducir1 = note 1 36\n";
        auto main = started(dir, mapping);
        TfConf* conf = main->showOptions(4);
        auto* table = conf->findChild<QTableWidget*>(QStringLiteral("tvMidi"));
        QVERIFY(table != nullptr);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == QStringLiteral("Mute1"))
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(table->item(row, 1)->text(), QString());
        table->selectRow(row);
        QTest::mouseClick(conf->findChild<QPushButton*>(QStringLiteral("bAprender")), Qt::LeftButton);

        // The moved control is learnt, not played: the mute button stays as it was.
        c.send({0x91, 50, 100});
        QTRY_COMPARE_WITH_TIMEOUT(table->item(row, 1)->text(), QStringLiteral("note 2 50"), 5000);
        QVERIFY(!main->deck(1).sbMute->isChecked());
        QCOMPARE(dir.read(QStringLiteral("midi/mando.txt")), mapping); // nothing written before the window closes

        QTest::mouseClick(conf->findChild<QPushButton*>(QStringLiteral("bCerrar")), Qt::LeftButton);
        QTRY_VERIFY(main->optionsWindow() == nullptr);
        QCOMPARE(dir.read(QStringLiteral("midi/mando.txt")), mapping + "Mute1 = note 2 50\n");

        // From now on the note works the mute button, and its light follows.
        c.forget();
        sendAndWait(*main, c, {0x91, 50, 100});
        QVERIFY(main->deck(1).sbMute->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(c.received({0x91, 50, 127}), 5000);
        main->close();
    }
};

QTEST_MAIN(MidiWindowTest)
#include "MidiWindowTest.moc"
