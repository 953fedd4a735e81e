#include "EngineFixtures.h"
#include "support/TempFolder.h"

#include "engine/OutputDevices.h"
#include "engine/PulseOutput.h"
#include "engine/TXAPlayer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace fixtures;

// Plays through a PulseAudio daemon of the test's own (a null sink), as on a desktop with a sound server.
class SoundServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureApplication();
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return; // each test fails with the reason
        static TempFolder home;
        QDir(home.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(home.file(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        setenv("HOME", QDir::toNativeSeparators(home.path()).toLocal8Bit().constData(), 1);
        setenv("XDG_RUNTIME_DIR", home.file(QStringLiteral("run")).toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", home.file(QStringLiteral(".config")).toLocal8Bit().constData(), 1);
        for (const char* name : {"PULSE_SERVER", "PULSE_SINK", "PULSE_RUNTIME_PATH"})
            unsetenv(name);
        started_ = QProcess::execute(QStringLiteral("pulseaudio"),
                                     {QStringLiteral("--daemonize=yes"), QStringLiteral("-n"),
                                      QStringLiteral("--exit-idle-time=-1"),
                                      QStringLiteral("--load=module-native-protocol-unix"),
                                      QStringLiteral("--load=module-null-sink sink_name=test")}) == 0;
    }
    static void TearDownTestSuite() {
        if (started_)
            QProcess::execute(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "no PulseAudio daemon (scripts/install-deps installs pulseaudio)";
        // The daemon takes a moment before it answers.
        ASSERT_TRUE(waitFor([] { return !OutputDevices::names().isEmpty(); }));
    }
    static inline bool started_ = false;
    TempFolder folder_;
};

TEST_F(SoundServerTest, TheServerIsDeviceOne) {
    EXPECT_EQ(OutputDevices::names().value(0), QString::fromUtf8(OutputDevices::kSoundServerName));
}

// Play, pause, seek, resume and the end, as through a sound card; pausing and stopping never wait for the
// server, and a second song at another rate opens a stream at that rate.
TEST_F(SoundServerTest, PlaysPausesSeeksAndEndsThroughTheServer) {
    const std::string song = folder_.file(QStringLiteral("s.mp3")).toStdString();
    writeMp3(song, tone(44100, 2, 2.0, 1000.0), 44100, 2);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("/dev/dsound/1"));
    player.openInput(QString::fromStdString(song));
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.starting(QStringLiteral("timecode")).size() >= 5; }));
    player.pause();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 2")); }));
    player.seek(80, 100);
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }));
    EXPECT_TRUE(log.starting(QStringLiteral("error")).isEmpty()) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("position 100 100")));

    writeMp3(folder_.file(QStringLiteral("t.mp3")).toStdString(), tone(32000, 1, 0.5, 500.0), 32000, 1);
    player.openInput(folder_.file(QStringLiteral("t.mp3")));
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("state 3")) == 2; }));
    EXPECT_TRUE(log.starting(QStringLiteral("error")).isEmpty()) << log.lines.join('\n').toStdString();
}

// The server goes away while a deck plays: the deck stops with the device's error, and does not hang.
TEST_F(SoundServerTest, ALostServerStopsTheDeckWithAnError) {
    const std::string song = folder_.file(QStringLiteral("long.mp3")).toStdString();
    writeMp3(song, tone(44100, 2, 20.0, 1000.0), 44100, 2);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("/dev/dsound/1"));
    player.openInput(QString::fromStdString(song));
    player.play();
    ASSERT_TRUE(waitFor([&] { return !log.starting(QStringLiteral("timecode")).isEmpty(); }));
    QProcess::execute(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 0")); }, 5000)) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.starting(QStringLiteral("error 4")).size(), 1) << log.lines.join('\n').toStdString();
    started_ = false;
}

// Which servers replace queued sound when a write seeks back, by the name their server information gives.
TEST(SoundServerNames, OnlyServersThatRewriteTheirQueueGetTheLongQueue) {
    const std::pair<const char*, bool> cases[] = {
        {"pulseaudio", true},
        {"PulseAudio (on PipeWire 1.0.5)", true},
        {"PulseAudio (on PipeWire 1.4.2)", true},
        {"PulseAudio (on PipeWire 0.3.65)", false},
        {"PulseAudio (on PipeWire )", false},
        {"", false},
        {"some other server", false},
    };
    for (const auto& [name, rewrites] : cases)
        EXPECT_EQ(PulseOutput::rewritesQueue(name), rewrites) << name;
}
