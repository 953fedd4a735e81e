/*
 * Drives TXAPlayer end to end and checks both what it reports and what it writes. Each test builds
 * its own player and attaches an EventLog, which records the player's events as text lines such as
 * "state 3" or "error 8 -3 …". The test then sends commands and waits for the lines it expects.
 * Tests that check the sound itself send the output to a "wav:" file and compare it with the
 * written tone or with a direct libmpg123 decode, by frequency, level, length or exact samples. By
 * the tests' own waits, the states read as 1 playing, 2 paused, 0 stopped and 3 the song's end.
 */
#include "EngineFixtures.h"
#include "support/TempFolder.h"

#include "engine/Equalizer.h"
#include "engine/NullOutput.h"
#include "engine/TXAPlayer.h"

#include <QThread>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <random>

using namespace fixtures;

namespace {

// Gives each test its own temporary folder, so file names such as "good.mp3" can repeat across
// tests without clashing.
class TXAPlayerTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any player in it is made.
    static void SetUpTestSuite() { ensureApplication(); }

    // Both helpers name the same file in the folder: the std::string form is for the sound writers
    // and readers, the QString form is for the player.
    std::string path(const char* name) const { return folder_.file(QString::fromLatin1(name)).toStdString(); }
    QString qpath(const char* name) const { return folder_.file(QString::fromLatin1(name)); }

    // A stereo 1 kHz MP3 at 44.1 kHz of the given length.
    QString stereoMp3(const char* name, double seconds, double amplitude = 0.5) {
        // Writes the file first, then returns its path, so a caller can pass the result straight
        // to openInput.
        writeMp3(path(name), tone(44100, 2, seconds, 1000.0, amplitude), 44100, 2);
        return qpath(name);
    }

    // Decodes input into a WAV through the engine's "wav:" output, after setup has sent its commands.
    Sound throughEngine(const QString& input, const std::function<void(TXAPlayer&)>& setup = {}) {
        // A fresh player for each call, so commands from one call's setup never carry over into
        // the next.
        TXAPlayer player;
        EventLog log(player);
        const QString out = qpath("out.wav");
        player.setStartupSetting(45, 101);
        player.setOutput(QStringLiteral("wav:") + out);
        // Setup runs after the output is chosen and before the file opens, so commands like
        // setEqualizer or setProperty are already in force for the whole decode.
        if (setup)
            setup(player);
        player.openInput(input);
        player.play();
        // Waits for the song's end so that the whole file has been written before it is read back.
        EXPECT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); })) << log.lines.join('\n').toStdString();
        // EXPECT rather than ASSERT: the file is still read and returned, and the log is printed
        // if the check fails.
        EXPECT_TRUE(log.starting(QStringLiteral("error")).isEmpty()) << log.lines.join('\n').toStdString();
        return readSound(out.toStdString());
    }

    TempFolder folder_;
};

TEST_F(TXAPlayerTest, OpenAndPlayReportNameDurationProgressAndTheEnd) {
    const QString song = stereoMp3("one.mp3", 1.0);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("null:"));
    player.openInput(song);
    player.play();
    // Ten seconds of slack for a one-second song played in real time.
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }, 10000));

    ASSERT_GE(log.lines.size(), 4);
    // The first event of all names the opened file.
    EXPECT_EQ(log.lines.at(0), QStringLiteral("name ") + song);
    // Duration is reported in whole seconds, so the one-second song gives exactly "duration 1".
    EXPECT_EQ(log.starting(QStringLiteral("duration")), QStringList{QStringLiteral("duration 1")});
    const qsizetype playing = log.lines.indexOf(QStringLiteral("state 1"));
    // "state 1" must come after at least one earlier line, here the name.
    ASSERT_GT(playing, 0);
    // Played in real time for a second: at least ten timecodes, positions that only grow up to 100.
    EXPECT_GE(log.starting(QStringLiteral("timecode")).size(), 10);
    // Starting at -1 lets a first position of 0 pass the strictly growing check.
    int last = -1;
    for (const QString& line : log.starting(QStringLiteral("position"))) {
        // Each line reads "position P 100": field 1 is the position and field 2 the scale, which
        // must stay 100.
        const int position = line.section(' ', 1, 1).toInt();
        EXPECT_GT(position, last);
        EXPECT_EQ(line.section(' ', 2, 2), QStringLiteral("100"));
        last = position;
    }
    // The last reported position must reach 99 or 100 before the end event.
    EXPECT_GE(last, 99);
    // The end is the final event and arrives once, not repeated after the song stops.
    EXPECT_EQ(log.lines.last(), QStringLiteral("state 3"));
    EXPECT_EQ(log.count(QStringLiteral("state 3")), 1);
}

TEST_F(TXAPlayerTest, PauseResumeAndStop) {
    const QString song = stereoMp3("three.mp3", 3.0);
    TXAPlayer player;
    EventLog log(player);
    player.openInput(song);
    player.play();
    // Three timecodes show that playback is under way before the pause.
    ASSERT_TRUE(waitFor([&] { return log.starting(QStringLiteral("timecode")).size() >= 3; }));
    player.pause();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 2")); }));
    // Marks the log length at the pause; any line added later counts as movement.
    const qsizetype pausedAt = log.lines.size();
    // The sleep blocks this thread. The following waitFor, whose predicate never holds, is used
    // only for its 50 ms timeout, which lets anything queued during the sleep reach the log.
    QThread::msleep(200);
    waitFor([] { return false; }, 50);
    EXPECT_EQ(log.lines.size(), pausedAt) << "nothing moves while paused";
    player.play();
    // A second "state 1" is the resume.
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("state 1")) == 2; }));
    player.stop();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 0")); }));
    // Stopped before the song finished, so no end event may appear.
    EXPECT_FALSE(log.has(QStringLiteral("state 3")));
}

// A device that ran dry while playing is told to the window once per drop, and only while playing.
TEST_F(TXAPlayerTest, EachDropOutWhilePlayingIsToldOnce) {
    // A real-time device whose underrun count the test raises.
    class DryingOutput : public NullOutput {
    public:
        // The counter is shared through shared_ptr, so the test can raise it while the player owns
        // the device.
        explicit DryingOutput(std::shared_ptr<std::atomic<std::uint64_t>> count) : count_(std::move(count)) {}
        // Reports whatever value the test has stored.
        std::uint64_t underruns() const override { return count_->load(); }

    private:
        std::shared_ptr<std::atomic<std::uint64_t>> count_;
    };
    const QString song = stereoMp3("drops.mp3", 4.0);
    auto drops = std::make_shared<std::atomic<std::uint64_t>>(0);
    TXAPlayer player;
    EventLog log(player);
    // useOutput hands the device to the player; the test keeps only its own handle on the counter.
    player.useOutput(std::make_unique<DryingOutput>(drops));
    player.openInput(song);
    player.play();
    ASSERT_TRUE(waitFor([&] { return !log.starting(QStringLiteral("timecode")).isEmpty(); }));
    *drops += 1;
    // The first rise, from 0 to 1, must give exactly one "dropped" event.
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("dropped")) == 1; }));
    *drops += 2; // two drops between two looks are one moment of silence to tell
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("dropped")) == 2; }));
    player.pause();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 2")); }));
    *drops += 1;
    // A 300 ms wait during which a "dropped" event would have to show up, after the counter rose
    // while paused.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(log.count(QStringLiteral("dropped")), 2) << "a paused device running dry is no drop-out";
    // 1 + 2 + 1 = 4: underruns() gives the device's full count, including the rise while paused,
    // although only two events were told.
    EXPECT_EQ(player.underruns(), 4u);
}

// A seek to 50 of 100 makes the next timecode read half the song, for every kind of input.
TEST_F(TXAPlayerTest, SeekToTheMiddleOfATenSecondSong) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        bool mp3;
    };
    const Case cases[] = {
        {"mono32.mp3", 32000, 1, true},
        {"stereo44.mp3", 44100, 2, true},
        {"stereo48.mp3", 48000, 2, true},
        {"pcm.wav", 22050, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten seconds long, so a seek to 50 of 100 lands on 5 s.
        const auto samples = tone(c.rate, c.channels, 10.0, 440.0);
        if (c.mp3)
            writeMp3(path(c.name), samples, c.rate, c.channels);
        else
            writeSound(path(c.name), samples, c.rate, c.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        TXAPlayer player;
        EventLog log(player);
        player.setOutput(QStringLiteral("null:x4"));
        player.openInput(qpath(c.name));
        // The seek comes before play, so the very first timecode already reads the middle.
        player.seek(50, 100);
        player.play();
        ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 1")); }));
        EXPECT_TRUE(log.has(QStringLiteral("duration 10")));
        const QStringList timecodes = log.starting(QStringLiteral("timecode"));
        ASSERT_FALSE(timecodes.isEmpty());
        // The third number reads 5, half of the 10-second song; the rest of the line is not
        // checked.
        EXPECT_TRUE(timecodes.first().startsWith(QStringLiteral("timecode 0 0 5 "))) << timecodes.first().toStdString();
        EXPECT_TRUE(log.has(QStringLiteral("position 50 100")));
        // Stops and waits for state 0 before this case's player is destroyed at the end of the
        // loop body.
        player.stop();
        ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 0")); }));
    }
}

TEST_F(TXAPlayerTest, WavOutputHoldsExactlyWhatLibmpg123Decodes) {
    const QString song = stereoMp3("exact.mp3", 2.5);
    // An equaliser moved and put back to flat leaves the samples untouched.
    std::array<std::int8_t, 64> bent{};
    // All 64 bands at 40 first, so the equaliser has really been moved before it is reset.
    bent.fill(40);
    const Sound out = throughEngine(song, [&](TXAPlayer& player) {
        player.setEqualizer(bent);
        // An empty array is all zeros, the flat setting; the output must then equal the decode
        // sample for sample.
        player.setEqualizer({});
    });
    const Sound reference = decodeMp3(song.toStdString());
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 2);
    // ASSERT on the frame counts first, so the sample comparison below is made between equal
    // lengths.
    ASSERT_EQ(out.frames(), reference.frames());
    EXPECT_TRUE(out.samples == reference.samples);
}

TEST_F(TXAPlayerTest, EveryInputBecomesSixteenBitStereoAtItsOwnRate) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int format;
    };
    // Mono 24-bit, unsigned 8-bit, six channels, float, Ogg Vorbis, FLAC and MP3 inputs. A format
    // of 0 marks the MP3 case, which goes through writeMp3 instead of libsndfile.
    const Case cases[] = {
        {"mono24.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"u8.wav", 8000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"six.wav", 48000, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"float.wav", 96000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"song.ogg", 44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"song.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"mono.mp3", 32000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = tone(c.rate, c.channels, 1.0, 440.0, 0.5);
        if (c.format == 0)
            writeMp3(path(c.name), samples, c.rate, c.channels);
        else
            writeSound(path(c.name), samples, c.rate, c.channels, c.format);
        const Sound out = throughEngine(qpath(c.name));
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, 2);
        // Within 5% of one second of frames: for u8.wav that is 8000 ± 400.
        EXPECT_NEAR(static_cast<double>(out.frames()), c.rate * 1.0, c.rate * 0.05);
        EXPECT_NEAR(dominantFrequency(out, 0, out.frames() / 4), 440.0, 2.0);
        // The channels carry the same tone at about the level it was written with.
        EXPECT_NEAR(rms(out, 0, out.frames() / 4, out.frames() * 3 / 4), 0.5 * 32767 / std::sqrt(2.0), 600.0);
        // The right channel must match the left within 50, including for the mono and six-channel
        // inputs.
        EXPECT_NEAR(rms(out, 1, out.frames() / 4, out.frames() * 3 / 4), rms(out, 0, out.frames() / 4, out.frames() * 3 / 4), 50.0);
    }
}

TEST_F(TXAPlayerTest, PitchRaisesTheToneAndShortensTheSong) {
    const QString song = stereoMp3("pitch.mp3", 4.0);
    const Sound plain = throughEngine(song);
    // Pitch 1100 against an unset pitch: the 1000 Hz tone should come out at 1100 Hz.
    const Sound faster = throughEngine(song, [](TXAPlayer& player) { player.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1100); });
    EXPECT_NEAR(dominantFrequency(plain, 0, 4410), 1000.0, 2.0);
    EXPECT_NEAR(dominantFrequency(faster, 0, 4410), 1100.0, 2.0);
    EXPECT_NEAR(dominantFrequency(faster, 1, 4410), 1100.0, 2.0);
    // Ten percent faster means fewer frames: 4 s at 44100 is 176400 frames, so about 160364,
    // within 0.5%.
    EXPECT_NEAR(static_cast<double>(faster.frames()), plain.frames() / 1.1, plain.frames() * 0.005);

    // The song also plays 10% faster in time: the timecode runs ahead of the clock.
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("null:"));
    // Only the last setting counts: 1500, then 0, then 1100 leaves the pitch at 1100.
    player.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1500);
    player.setProperty("OUTPUT.DIRECTSOUND.PITCH", 0); // 0 counts as 1000
    player.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1100);
    player.openInput(song);
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }, 10000));
    const QStringList timecodes = log.starting(QStringLiteral("timecode"));
    // The last timecode still reads 4 seconds of song, although only about 3.64 s of clock time
    // pass.
    EXPECT_EQ(timecodes.last(), QStringLiteral("timecode 0 0 4 0"));
    // The expected count assumes about 20 timecodes per clock second: 4 s / 1.1 ≈ 3.64 s gives
    // about 72.7, ± 8.
    EXPECT_NEAR(static_cast<double>(timecodes.size()), 20.0 * 4.0 / 1.1, 8.0);
}

TEST_F(TXAPlayerTest, VolumeMuteMasterGainAndEqualiserSetTheLevel) {
    // At amplitude 0.2, the +12 dB case peaks near 0.2 × 3.98 ≈ 0.8 of full scale, still below
    // clipping.
    const QString song = stereoMp3("level.mp3", 2.0, 0.2);
    const Sound plain = throughEngine(song);
    const std::size_t from = plain.frames() / 4;
    const std::size_t to = plain.frames() * 3 / 4;
    const double level = rms(plain, 0, from, to);
    // A reference above 1000 keeps the ratios below meaningful; a near-silent decode would make
    // them noise.
    ASSERT_GT(level, 1000.0);
    // The band that holds the 1000 Hz tone.
    const int band = Equalizer::bandOf(1000.0);

    struct Case {
        const char* name;
        std::function<void(TXAPlayer&)> setup;
        double ratio;
        double tolerance;
    };
    std::array<std::int8_t, 64> cut{};
    // Each setting is written at band and at 32 + band, and the loop checks both output channels
    // for the same ratio.
    cut[static_cast<std::size_t>(band)] = -100;
    cut[static_cast<std::size_t>(32 + band)] = -100;
    std::array<std::int8_t, 64> boost{};
    boost[static_cast<std::size_t>(band)] = 100;
    boost[static_cast<std::size_t>(32 + band)] = 100;
    std::array<std::int8_t, 64> otherBand{};
    otherBand.fill(0);
    // Eight bands away from the tone's band: cutting it must leave the level at 1.0, within 1%.
    otherBand[static_cast<std::size_t>(band + 8)] = -100;
    otherBand[static_cast<std::size_t>(32 + band + 8)] = -100;
    // Volume 50 and the case named master gain half expect 0.5. Equaliser -100 expects -12 dB ≈
    // 0.251 and +100 expects +12 dB ≈ 3.98. Mute then unmute must restore the level exactly.
    const Case cases[] = {
        {"volume 50", [](TXAPlayer& p) { p.setVolume(50); }, 0.5, 0.005},
        {"volume 0", [](TXAPlayer& p) { p.setVolume(0); }, 0.0, 0.0},
        {"mute", [](TXAPlayer& p) { p.mute(); }, 0.0, 0.0},
        {"mute then unmute", [](TXAPlayer& p) { p.mute(); p.unmute(); }, 1.0, 0.0},
        {"master gain half", [](TXAPlayer& p) { p.setProperty("ENGINE.MASTER-GAIN", 32768); }, 0.5, 0.005},
        {"equaliser -100", [&](TXAPlayer& p) { p.setEqualizer(cut); }, std::pow(10.0, -12.0 / 20.0), 0.01},
        {"equaliser +100", [&](TXAPlayer& p) { p.setEqualizer(boost); }, std::pow(10.0, 12.0 / 20.0), 0.1},
        {"another band", [&](TXAPlayer& p) { p.setEqualizer(otherBand); }, 1.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sound out = throughEngine(song, c.setup);
        // No level setting may change the length of the output.
        ASSERT_EQ(out.frames(), plain.frames());
        EXPECT_NEAR(rms(out, 0, from, to) / level, c.ratio, c.tolerance);
        EXPECT_NEAR(rms(out, 1, from, to) / level, c.ratio, c.tolerance);
    }
}

// Files that cannot be played give the error event for command 8 and no state change.
TEST_F(TXAPlayerTest, UnplayableFilesGiveTheErrorEvent) {
    writeMp3(path("good.mp3"), tone(44100, 2, 1.0, 1000.0), 44100, 2);
    writeSound(path("good.wav"), tone(44100, 2, 1.0, 1000.0), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Only the first 300 bytes of a valid MP3.
    writeBytes(path("cut.mp3"), readBytes(path("good.mp3")).substr(0, 300));
    // Thirty bytes end inside the WAV header, before any sample data.
    writeBytes(path("cut.wav"), readBytes(path("good.wav")).substr(0, 30));
    writeBytes(path("empty.mp3"), "");
    // A fixed seed gives the same noise bytes on every run, so a failure repeats.
    std::mt19937 random(1234);
    std::string noise(100000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    writeBytes(path("noise.mp3"), noise);
    // The RIFF mark followed by noise: only the first four bytes look like a WAV.
    writeBytes(path("noise.wav"), std::string("RIFF") + noise);

    // The texts are the program's own language, Spanish; the path follows in parentheses.
    const QString damaged = QStringLiteral("No es un archivo de audio, o está demasiado dañado para reproducirse");
    const struct {
        const char* name;
        QString start;
    } cases[] = {
        {"cut.mp3", QStringLiteral("error 8 -3 ") + damaged},
        {"cut.wav", QStringLiteral("error 8 -3 ") + damaged},
        {"empty.mp3", QStringLiteral("error 8 -4 El archivo está vacío")},
        {"noise.mp3", QStringLiteral("error 8 -3 ") + damaged},
        {"noise.wav", QStringLiteral("error 8 -3 ") + damaged},
        {"missing.mp3", QStringLiteral("error 8 -2 El archivo no existe")},
        {"", QStringLiteral("error 8 -2 No se puede abrir el archivo: es una carpeta")},
    };
    for (const auto& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        TXAPlayer player;
        EventLog log(player);
        player.openInput(qpath(name));
        player.play();
        ASSERT_TRUE(waitFor([&] { return !log.starting(QStringLiteral("error")).isEmpty(); }));
        // After the first error, 100 ms more, so that a second error or a state line would have
        // time to show up.
        waitFor([] { return false; }, 100);
        const QStringList errors = log.starting(QStringLiteral("error 8 -"));
        ASSERT_EQ(errors.size(), 1) << log.lines.join('\n').toStdString();
        // Everything from field 3 on is the message text, which must be longer than ten
        // characters.
        EXPECT_GT(errors.first().section(' ', 3).size(), 10) << "a readable text";
        // The message is followed by " (path)", with the path as opened.
        EXPECT_EQ(errors.first(), c.start + QStringLiteral(" (%1)").arg(qpath(name))) << errors.first().toStdString();
        // Play after a failed open leaves no state line at all.
        EXPECT_TRUE(log.starting(QStringLiteral("state")).isEmpty()) << log.lines.join('\n').toStdString();
    }
}

TEST_F(TXAPlayerTest, DamagedFramesInsideAGoodFileAreSkipped) {
    writeMp3(path("good.mp3"), tone(44100, 2, 4.0, 1000.0), 44100, 2);
    std::string bytes = readBytes(path("good.mp3"));
    std::mt19937 random(99);
    // Overwrites 3000 bytes in the middle of the file with seeded random bytes.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
        bytes[i] = static_cast<char>(random());
    writeBytes(path("damaged.mp3"), bytes);
    const Sound out = throughEngine(qpath("damaged.mp3"));
    // About 3000 bytes of 128 kbit/s (0.19 s) are lost, no more.
    EXPECT_LE(out.frames(), 4u * 44100u);
    // The lower bound of 3.75 s (165375 frames) allows up to 0.25 s to be lost, above the 0.19 s
    // the overwritten bytes hold.
    EXPECT_GE(out.frames(), static_cast<std::size_t>(3.75 * 44100));
    EXPECT_NEAR(dominantFrequency(out, 0, out.frames() * 3 / 4 - 32768), 1000.0, 2.0);
}

// A song behind a large ID3v2 tag (cover pictures) is still a song.
TEST_F(TXAPlayerTest, AnMp3BehindALargeTagPlays) {
    writeMp3(path("plain.mp3"), tone(44100, 2, 1.0, 1000.0), 44100, 2);
    // One MiB of padding.
    const std::size_t padding = 1 << 20;
    // ID3v2 header: "ID3", version 3, revision 0, then a flags byte of zero.
    std::string tag = "ID3";
    tag += '\x03';
    tag += '\0';
    tag += '\0';
    // The tag size is four 7-bit bytes, highest first: 1 << 20 = 1048576 gives 0x00, 0x40, 0x00,
    // 0x00.
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((padding >> shift) & 0x7f);
    // The tag body is all zero bytes, followed by the untouched MP3.
    tag += std::string(padding, '\0');
    writeBytes(path("tagged.mp3"), tag + readBytes(path("plain.mp3")));
    const Sound out = throughEngine(qpath("tagged.mp3"));
    // Decoding behind the tag must match the plain file exactly, so nothing of the tag becomes
    // sound.
    EXPECT_TRUE(out.samples == decodeMp3(path("plain.mp3")).samples);
}

TEST_F(TXAPlayerTest, TwoInstancesPlayIndependently) {
    const QString first = stereoMp3("a.mp3", 2.0);
    writeMp3(path("b.mp3"), tone(48000, 1, 2.0, 500.0), 48000, 1);
    TXAPlayer a;
    TXAPlayer b;
    EventLog logA(a);
    EventLog logB(b);
    a.setOutput(QStringLiteral("null:x4"));
    b.setOutput(QStringLiteral("null:x4"));
    a.openInput(first);
    b.openInput(qpath("b.mp3"));
    a.play();
    b.play();
    // Waits until a is playing before pausing it.
    ASSERT_TRUE(waitFor([&] { return logA.has(QStringLiteral("state 1")); }));
    a.pause();
    // b plays through to its end while a stays paused, and a must not reach its end meanwhile.
    ASSERT_TRUE(waitFor([&] { return logB.has(QStringLiteral("state 3")); }));
    EXPECT_TRUE(logA.has(QStringLiteral("state 2")));
    EXPECT_FALSE(logA.has(QStringLiteral("state 3")));
    a.play();
    ASSERT_TRUE(waitFor([&] { return logA.has(QStringLiteral("state 3")); }));

    // And both write their own files at once.
    TXAPlayer c;
    TXAPlayer d;
    EventLog logC(c);
    EventLog logD(d);
    // Two players writing separate WAV files at the same time.
    c.setOutput(QStringLiteral("wav:") + qpath("c.wav"));
    d.setOutput(QStringLiteral("wav:") + qpath("d.wav"));
    // Half volume on d only; c must be unaffected by it.
    d.setVolume(50);
    c.openInput(first);
    d.openInput(qpath("b.mp3"));
    c.play();
    d.play();
    ASSERT_TRUE(waitFor([&] { return logC.has(QStringLiteral("state 3")) && logD.has(QStringLiteral("state 3")); }));
    const Sound outC = readSound(path("c.wav"));
    const Sound outD = readSound(path("d.wav"));
    // c must equal the plain decode exactly, untouched by d's volume.
    EXPECT_TRUE(outC.samples == decodeMp3(first.toStdString()).samples);
    EXPECT_EQ(outD.rate, 48000);
    EXPECT_NEAR(dominantFrequency(outD, 1, 4800), 500.0, 2.0);
    // Amplitude 0.5 at half volume is 0.25: 0.25 × 32767 / √2 ≈ 5793, ± 300, measured from 0.1 s
    // to 1 s.
    EXPECT_NEAR(rms(outD, 0, 4800, 48000), 0.25 * 32767 / std::sqrt(2.0), 300.0);
}

TEST_F(TXAPlayerTest, MissingSoundDeviceFallsBackToPlayingThroughTime) {
    const QString song = stereoMp3("fallback.mp3", 0.5);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("/dev/dsound/99"));
    player.openInput(song);
    player.play();
    // The end still arrives: the song plays through in time without a device.
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }));
    const QStringList errors = log.starting(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("error 49 -6 "))) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("no existe; se reproduce sin sonido"))) << errors.first().toStdString();
}

TEST_F(TXAPlayerTest, OutputChangedWhilePlayingGoesOnSoundingFromTheSamePlace) {
    const QString song = stereoMp3("switch.mp3", 2.0);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("null:"));
    player.openInput(song);
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.starting(QStringLiteral("timecode")).size() >= 3; }));
    // The output is switched after three timecodes, partway through the 2 s song.
    player.setOutput(QStringLiteral("wav:") + qpath("rest.wav"));
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }, 10000)) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.starting(QStringLiteral("error")).isEmpty()) << log.lines.join('\n').toStdString();
    // Never stopped: it went from playing straight to the song's end.
    const QStringList after = log.lines.mid(log.lines.indexOf(QStringLiteral("state 1")));
    EXPECT_FALSE(after.contains(QStringLiteral("state 0"))) << log.lines.join('\n').toStdString();
    // The new output got the rest of the song, not the whole of it and not nothing.
    const Sound rest = readSound(path("rest.wav"));
    // More than a quarter second and less than the whole 2 s song.
    EXPECT_GT(rest.frames(), 44100u / 4);
    EXPECT_LT(rest.frames(), 2u * 44100u);
    EXPECT_NEAR(dominantFrequency(rest, 1, 4410), 1000.0, 5.0);
}

TEST_F(TXAPlayerTest, StoppedWavKeepsWhatWasDecodedWithACorrectHeader) {
    writeMp3(path("long.mp3"), tone(44100, 2, 20.0, 1000.0), 44100, 2);
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("wav:") + qpath("part.wav"));
    player.openInput(qpath("long.mp3"));
    player.play();
    // Stops as soon as playing starts, long before the 20 s are decoded.
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 1")); }));
    player.stop();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 0")); }));
    const Sound part = readSound(path("part.wav"));
    EXPECT_EQ(part.channels, 2);
    EXPECT_LE(part.frames(), 20u * 44100u);
    // The header's data size matches the bytes written.
    const std::string bytes = readBytes(path("part.wav"));
    // 44 header bytes plus 4 bytes per 16-bit stereo frame: 1000 frames make a 4044-byte file.
    EXPECT_EQ(bytes.size(), 44 + part.frames() * 4);
}

} // namespace
