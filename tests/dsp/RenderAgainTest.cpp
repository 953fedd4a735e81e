// The real engine on an output that keeps a long queue and lets its unplayed part be replaced, as a sound
// server's does: a control that moves is heard from just after the play point, and rendering the queue
// again changes nothing else.
#include "dsp/EffectsFilter.h"
#include "engine/AudioOutput.h"
#include "engine/TXAPlayer.h"
#include "support/TempFolder.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sndfile.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
using Frames = std::vector<std::int16_t>;

// What the stand-in output heard, shared with the test.
struct Recording {
    std::mutex mutex;
    Frames frames; // by frame number; a rewind's frames replace those written before
    std::uint64_t written = 0;
    std::uint64_t played = 0;
    int rewinds = 0;
};

// Plays at four times real time, with 200 ms queued ahead of the play point; frames from 10 ms after it on
// can be replaced.
class QueueOutput : public AudioOutput {
public:
    explicit QueueOutput(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}

    bool begin(int rate, std::string&) override {
        rate_ = rate;
        start_ = std::chrono::steady_clock::now();
        return true;
    }
    std::size_t write(const std::int16_t* frames, std::size_t count) override {
        std::lock_guard lock(recording_->mutex);
        const std::uint64_t played = advance();
        const std::uint64_t room = played + queue() - recording_->written;
        count = std::min<std::uint64_t>(count, room);
        Frames& all = recording_->frames;
        all.resize(std::max<std::size_t>(all.size(), (recording_->written + count) * 2));
        std::copy(frames, frames + count * 2,
                  all.begin() + static_cast<std::ptrdiff_t>(recording_->written * 2));
        recording_->written += count;
        return count;
    }
    std::uint64_t written() const override { return recording_->written; }
    std::uint64_t played() const override {
        std::lock_guard lock(recording_->mutex);
        return advance();
    }
    void pause() override {}
    void resume() override {}
    void discard() override {}
    void end() override {}
    bool realTime() const override { return true; }
    bool rewinds() const override { return true; }
    std::uint64_t rewindFloor() override {
        std::lock_guard lock(recording_->mutex);
        return std::min(recording_->written, advance() + static_cast<std::uint64_t>(rate_ / 100));
    }
    void rewind(std::uint64_t frame) override {
        std::lock_guard lock(recording_->mutex);
        if (frame < recording_->written) {
            recording_->written = frame;
            ++recording_->rewinds;
        }
    }

private:
    std::uint64_t queue() const { return static_cast<std::uint64_t>(rate_ / 5); }
    // The play point moves with the clock, never past what was written (the queue ran dry).
    std::uint64_t advance() const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const auto clock = static_cast<std::uint64_t>(seconds * rate_ * 4.0);
        recording_->played = std::max(recording_->played, std::min(clock, recording_->written));
        return recording_->played;
    }

    std::shared_ptr<Recording> recording_;
    int rate_ = kRate;
    std::chrono::steady_clock::time_point start_;
};

Frames tone(std::size_t frames, double hz) {
    Frames f(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        f[2 * i] = f[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * kPi * hz * double(i) / kRate)));
    return f;
}

void switchOn(TXAPlayer& engine, EffectsFilter::Effect effect) {
    static const int marker = 1;
    engine.sendFilterBlock(EffectsFilter::commandCode(1, effect), &marker, 10);
}

std::array<std::int8_t, 64> tilt() {
    std::array<std::int8_t, 64> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::int8_t>(static_cast<int>(i % 32) * 6 - 90);
    return levels;
}

// Plays input to the end through a fresh engine with deck 1's effects filter and the queue output; setup
// runs before play, and every 20 ms while playing, tick runs with what the output has played so far.
std::shared_ptr<Recording> play(const Frames& input, const std::function<void(TXAPlayer&)>& setup,
                                const std::function<void(TXAPlayer&, std::uint64_t played)>& tick) {
    TempFolder folder;
    const QString in = folder.file(QStringLiteral("in.wav"));
    if (!writeWav(in, input, kRate))
        return nullptr;
    auto recording = std::make_shared<Recording>();
    TXAPlayer engine;
    engine.useOutput(std::make_unique<QueueOutput>(recording));
    engine.addOutputFilter(std::make_shared<EffectsFilter>(1), 2);
    setup(engine);
    QSignalSpy states(&engine, &EngineControl::playerState);
    engine.openInput(in);
    engine.play();
    QElapsedTimer clock;
    clock.start();
    while (!states.contains(QVariantList{int(EngineControl::EndOfStream)}) && clock.elapsed() < 30000) {
        QTest::qWait(20);
        std::uint64_t played = 0;
        {
            std::lock_guard lock(recording->mutex);
            played = recording->played;
        }
        tick(engine, played);
    }
    return clock.elapsed() < 30000 ? recording : nullptr;
}

double rms(const Frames& f, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(f[2 * i]) * f[2 * i];
    return std::sqrt(sum / double(to - from));
}

// Milliseconds from frame from to the first 64 frames that are all but silent (-1: none).
double msUntilSilent(const Recording& recording, std::uint64_t from) {
    for (auto at = static_cast<std::size_t>(from); at + 64 < recording.written; at += 16) {
        if (rms(recording.frames, at, at + 64) < 100.0)
            return double(at - from) * 1000.0 / kRate;
    }
    return -1.0;
}

// Plays a 1 kHz tone with setup done, and makes change once the output has played a second; answers the
// recording and where the output was playing at the change.
std::pair<std::shared_ptr<Recording>, std::uint64_t> changeAfterASecond(const std::function<void(TXAPlayer&)>& setup,
                                                                        const std::function<void(TXAPlayer&)>& change) {
    std::uint64_t playedAtChange = 0;
    auto recording = play(tone(3 * kRate, 1000), setup, [&](TXAPlayer& engine, std::uint64_t played) {
        if (playedAtChange == 0 && played >= static_cast<std::uint64_t>(kRate)) {
            playedAtChange = played;
            change(engine);
        }
    });
    return {recording, playedAtChange};
}

} // namespace

class RenderAgainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void renderingAgainWithNothingChangedGivesTheSameSound();
    void aSwitchIsHeardFromJustAfterThePlayPoint();
    void aSwitchUnderKeyLockIsHeardAtOnceWithoutAJump();
};

// Pitch, equaliser and three effects all carry state from block to block: rendering the queue again from
// a kept state many times over must give the very frames of a run without any.
void RenderAgainTest::renderingAgainWithNothingChangedGivesTheSameSound() {
    Frames input = tone(3 * kRate, 440);
    for (std::size_t i = 0; i < input.size(); i += 2) // the channels differ, so the rotation and echo show
        input[i + 1] = static_cast<std::int16_t>(input[i + 1] / 3 + static_cast<int>(i % 200) * 40 - 4000);
    const auto setup = [](TXAPlayer& engine) {
        engine.setEqualizer(tilt());
        engine.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1130);
        switchOn(engine, EffectsFilter::Rotation);
        switchOn(engine, EffectsFilter::Echo);
        switchOn(engine, EffectsFilter::Flanger);
    };
    const auto plain = play(input, setup, [](TXAPlayer&, std::uint64_t) {});
    const auto again =
        play(input, setup, [](TXAPlayer& engine, std::uint64_t) { engine.setEqualizer(tilt()); });
    QVERIFY(plain && again);
    QCOMPARE(plain->rewinds, 0);
    QVERIFY2(again->rewinds >= 10, qPrintable(QString::number(again->rewinds)));
    QCOMPARE(again->written, plain->written);
    QVERIFY(plain->written > 2 * kRate);
    const auto differs = std::mismatch(plain->frames.begin(), plain->frames.begin() + plain->written * 2,
                                       again->frames.begin());
    QVERIFY2(
        differs.first == plain->frames.begin() + plain->written * 2,
        qPrintable(
            QStringLiteral("first difference at frame %1").arg((differs.first - plain->frames.begin()) / 2)));
}

// Voice removal cancels a centred tone: the silence starts within 50 ms of where the output was playing
// when the switch was made, not 200 ms later where the queue ended, and lasts. (The output's clock runs four
// times fast, so the engine's wake-ups weigh four times as much here as on a real device.)
void RenderAgainTest::aSwitchIsHeardFromJustAfterThePlayPoint() {
    const auto [recording, playedAtSwitch] =
        changeAfterASecond([](TXAPlayer&) {}, [](TXAPlayer& engine) { switchOn(engine, EffectsFilter::VoiceRemoval); });
    QVERIFY(recording && playedAtSwitch != 0);
    QVERIFY(recording->rewinds >= 1);
    const double after = msUntilSilent(*recording, playedAtSwitch);
    QVERIFY2(after >= 0.0 && after < 50.0, qPrintable(QStringLiteral("silent %1 ms after the play point").arg(after)));
    const auto silentFrom = static_cast<std::size_t>(playedAtSwitch + std::uint64_t(after * kRate / 1000.0));
    QVERIFY(rms(recording->frames, silentFrom + 64, recording->written) < 1.0);
}

// With key lock on and the pitch away from 1000, the time-stretcher cannot be put back as it was: it starts
// again from the frames before the point, and its first frames fade in over those rendered before. A switch
// is still heard at once, and a pitch move makes no sample jump further than the tone itself ever moves.
void RenderAgainTest::aSwitchUnderKeyLockIsHeardAtOnceWithoutAJump() {
    const auto keyLock = [](TXAPlayer& engine) {
        engine.setProperty("OUTPUT.DIRECTSOUND.KEYLOCK", 1);
        engine.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1100);
    };
    const auto [removed, playedAtRemoval] =
        changeAfterASecond(keyLock, [](TXAPlayer& engine) { switchOn(engine, EffectsFilter::VoiceRemoval); });
    QVERIFY(removed && playedAtRemoval != 0);
    QVERIFY(removed->rewinds >= 1);
    const double after = msUntilSilent(*removed, playedAtRemoval);
    QVERIFY2(after >= 0.0 && after < 50.0, qPrintable(QStringLiteral("silent %1 ms after the play point").arg(after)));

    const auto [moved, playedAtMove] = changeAfterASecond(
        keyLock, [](TXAPlayer& engine) { engine.setProperty("OUTPUT.DIRECTSOUND.PITCH", 1150); });
    QVERIFY(moved && playedAtMove != 0);
    QVERIFY(moved->rewinds >= 1);
    const double steepest = 12000 * 2 * kPi * 1000 / kRate; // the tone's own largest step
    int largest = 0;
    std::size_t largestAt = 0;
    const Frames& f = moved->frames;
    for (std::size_t i = kRate / 2; i + 1 < moved->written - kRate / 2; ++i) {
        if (const int step = std::abs(int(f[2 * i + 2]) - int(f[2 * i])); step > largest) {
            largest = step;
            largestAt = i;
        }
    }
    QVERIFY2(largest < steepest * 1.3, qPrintable(QStringLiteral("a step of %1 at %2 ms from the play point")
                                                      .arg(largest)
                                                      .arg((double(largestAt) - double(playedAtMove)) * 1000.0 / kRate)));
}

QTEST_GUILESS_MAIN(RenderAgainTest)
#include "RenderAgainTest.moc"
