#include "EngineFixtures.h"
#include "support/TempFolder.h"

#include "engine/OutputDevices.h"
#include "engine/TXAPlayer.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace fixtures;

// Plays through a real PortAudio stream. The ALSA "default" device is pointed at ALSA's null plugin (a
// home folder of the test's own with an .asoundrc), so the test runs, silent, on any machine with ALSA.
class SoundDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static TempFolder home;
        std::ofstream(home.file(QStringLiteral(".asoundrc")).toStdString()) << "pcm.!default { type null }\n";
        setenv("HOME", QDir::toNativeSeparators(home.path()).toLocal8Bit().constData(), 1);
        ensureApplication();
    }
    TempFolder folder_;
};

TEST_F(SoundDeviceTest, PlaysPausesAndEndsThroughTheDevice) {
    const int device = static_cast<int>(OutputDevices::names().indexOf(QStringLiteral("default"))) + 1;
    if (device == 0)
        GTEST_SKIP() << "no ALSA default device";
    EXPECT_EQ(device, 1) << "the desktop's default output is device 1";
    const std::string song = folder_.file(QStringLiteral("d.mp3")).toStdString();
    writeMp3(song, tone(48000, 2, 2.0, 1000.0), 48000, 2);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("/dev/dsound/%1").arg(device));
    player.openInput(QString::fromStdString(song));
    player.play();
    ASSERT_TRUE(waitFor([&] { return !log.starting(QStringLiteral("timecode")).isEmpty(); }));
    player.pause();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 2")); })) << log.lines.join('\n').toStdString();
    player.seek(90, 100);
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }));
    EXPECT_TRUE(log.starting(QStringLiteral("error")).isEmpty()) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("position 100 100")));
    // Another song at another rate reopens the stream.
    writeMp3(folder_.file(QStringLiteral("e.mp3")).toStdString(), tone(32000, 1, 0.5, 500.0), 32000, 1);
    player.openInput(folder_.file(QStringLiteral("e.mp3")));
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("state 3")) == 2; }));
}
