// The effects and the equaliser on the real engine: a generated tone goes in, the "wav:" output comes out.
#include "dsp/EffectsFilter.h"
#include "dsp/EqualizerPage.h"
#include "engine/TXAPlayer.h"
#include "support/TempFolder.h"
#include "WavFile.h"
#include "widgets/DJSlider.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <functional>
#include <sndfile.h>
#include <vector>

namespace {

// Both the generated tone and the WAV handed to the engine use this rate, so frame counts below
// are times at 44.1 kHz: 4410 frames is 100 ms, 2205 is 50 ms.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
using Frames = std::vector<std::int16_t>;

// Interleaved stereo: frame i holds left at 2i and right at 2i+1, each the rounded product of the
// amplitude and the sine, so an amplitude of 0 gives an exactly silent channel.
Frames tone(std::size_t frames, double hz, double left, double right) {
    Frames f(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * kPi * hz * double(i) / kRate);
        f[2 * i] = static_cast<std::int16_t>(std::lround(left * s));
        f[2 * i + 1] = static_cast<std::int16_t>(std::lround(right * s));
    }
    return f;
}

// Reads the rendered WAV back as interleaved 16-bit frames; a file that cannot be opened or is not
// stereo gives an empty vector, which the size comparison in each test then rejects.
Frames readWav(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file || info.channels != 2)
        return {};
    Frames frames(2 * std::size_t(info.frames));
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
}

// Root mean square of one channel over frames [from, to); a sine of amplitude A gives about A/√2,
// so 16000 gives about 11314, which is where the expected levels below come from. Callers keep to
// above from.
double rms(const Frames& f, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(f[2 * i + channel]) * f[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

// Plays input through a fresh engine with deck 1's effects filter; setup switches what the case needs.
Frames render(const Frames& input, const std::function<void(TXAPlayer&)>& setup) {
    // Input and output live in a temporary folder; a failed write, or no end of stream within 30
    // s, returns an empty result instead of audio.
    TempFolder folder;
    const QString in = folder.file(QStringLiteral("in.wav"));
    const QString out = folder.file(QStringLiteral("out.wav"));
    if (!writeWav(in, input, kRate))
        return {};
    {
        // The engine lives only in this inner block, so it is destroyed before readWav opens the
        // file it wrote.
        TXAPlayer engine;
        engine.setStartupSetting(45, 101);
        engine.setOutput(QStringLiteral("wav:") + out);
        engine.addOutputFilter(std::make_shared<EffectsFilter>(1), 2);
        setup(engine);
        // The spy is attached before openInput and play, so an EndOfStream state emitted at any
        // point is recorded; each recorded emission is a one-element argument list, hence the
        // QVariantList match.
        QSignalSpy states(&engine, &EngineControl::playerState);
        engine.openInput(in);
        engine.play();
        QElapsedTimer clock;
        clock.start();
        while (!states.contains(QVariantList{int(EngineControl::EndOfStream)}) && clock.elapsed() < 30000)
            QTest::qWait(10);
        if (clock.elapsed() >= 30000)
            return {};
    }
    return readWav(out);
}

// Sends the on switch for an effect on deck 1 through the engine; marker is static, so the pointer
// handed over stays valid after this returns.
void switchOn(TXAPlayer& engine, EffectsFilter::Effect effect) {
    static const int marker = 1;
    engine.sendFilterBlock(EffectsFilter::commandCode(1, effect), &marker, 10);
}

} // namespace

// Each slot renders a generated tone through a real engine and checks the levels in the written
// WAV.
class EngineSoundTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void echoAddsTheDelayedCopy();
    void voiceRemovalCancelsACentredTone();
    void rotationMovesTheLevelBetweenChannels();
    void equaliserBandCutsItsBand();
    void equaliserBoostNeverClips();
};

void EngineSoundTest::echoAddsTheDelayedCopy() {
    // Only the left carries the tone, so anything on the right of the output can only come from
    // the echo.
    Frames input = tone(kRate, 440, 16000, 0);
    std::fill(input.begin() + 2 * 4410, input.end(), std::int16_t(0)); // 100 ms, then silence
    const Frames out = render(input, [](TXAPlayer& e) { switchOn(e, EffectsFilter::Echo); });
    QCOMPARE(out.size(), input.size());
    // The echo lags 2500 frames (about 57 ms): the right stays silent before that, carries a
    // half-level copy (16000/√2/2, about 5657) over frames 2500 to 6910, and is silent again from
    // 7000, while the left keeps its full 11314.
    QVERIFY(rms(out, 1, 0, 2500) < 1.0);
    QVERIFY(std::abs(rms(out, 1, 2500, 6910) - 16000 / std::sqrt(2.0) / 2) < 200);
    QVERIFY(rms(out, 1, 7000, kRate) < 1.0);
    QVERIFY(std::abs(rms(out, 0, 0, 4410) - 16000 / std::sqrt(2.0)) < 200);
}

void EngineSoundTest::voiceRemovalCancelsACentredTone() {
    const Frames centred = tone(kRate, 1000, 12000, 12000);
    const Frames out = render(centred, [](TXAPlayer& e) { switchOn(e, EffectsFilter::VoiceRemoval); });
    QCOMPARE(out.size(), centred.size());
    QVERIFY(rms(out, 0, 0, kRate) < 1.0);
    QVERIFY(rms(out, 1, 0, kRate) < 1.0);
    // Rendering the same tone with no effect must keep it near its 8485 RMS, showing that the
    // silence above comes from the effect and not from the engine.
    const Frames plain = render(centred, [](TXAPlayer&) {});
    QVERIFY(rms(plain, 0, 0, kRate) > 8000);
}

void EngineSoundTest::rotationMovesTheLevelBetweenChannels() {
    // (π/2 − π/4)/0.00001 rounds to 78540 frames: starting from π/4 the rotation gives each side
    // about 0.707 of full, and this many frames later the left is at full and the right near
    // silent.
    const std::size_t quarter = std::size_t(std::lround((kPi / 2 - kPi / 4) / 0.00001)); // left at full
    // Half a second beyond the quarter mark keeps the window quarter ± 2205 inside the input.
    const Frames input = tone(quarter + kRate / 2, 440, 16000, 16000);
    const Frames out = render(input, [](TXAPlayer& e) { switchOn(e, EffectsFilter::Rotation); });
    QCOMPARE(out.size(), input.size());
    const double full = 16000 / std::sqrt(2.0);
    QVERIFY(std::abs(rms(out, 0, 0, 4410) - full * 0.707) < 300);
    QVERIFY(std::abs(rms(out, 1, 0, 4410) - full * 0.707) < 300);
    QVERIFY(std::abs(rms(out, 0, quarter - 2205, quarter + 2205) - full) < 300);
    QVERIFY(rms(out, 1, quarter - 2205, quarter + 2205) < full * 0.05);
}

void EngineSoundTest::equaliserBandCutsItsBand() {
    // "16K" (s8) drives the engine's bands 12-19, about 7.5 to 12.5 kHz: a 10 kHz tone drops by about
    // 12 dB at -100, a 1 kHz tone stays.
    auto withCut = [](TXAPlayer& e) {
        // The page is built on this engine alone, with no second deck, and lives only for the
        // setup call; cbEQ is ticked first so the slider change reaches the engine.
        EqualizerPage page(&e, nullptr);
        page.cbEQ->setChecked(true);
        page.s[8]->setValue(-100);
    };
    const Frames high = tone(kRate, 10000, 12000, 12000);
    const Frames low = tone(kRate, 1000, 12000, 12000);
    const Frames highOut = render(high, withCut);
    const Frames lowOut = render(low, withCut);
    QCOMPARE(highOut.size(), high.size());
    // Levels are compared away from the first and last 100 ms; a 12 dB cut leaves about 0.25 of
    // the level, so 0.35 accepts it, while the 1 kHz tone must stay within 5 % of its input.
    const double highRatio = rms(highOut, 0, 4410, kRate - 4410) / rms(high, 0, 4410, kRate - 4410);
    const double lowRatio = rms(lowOut, 1, 4410, kRate - 4410) / rms(low, 1, 4410, kRate - 4410);
    qInfo("10 kHz kept %.3f, 1 kHz kept %.3f", highRatio, lowRatio);
    QVERIFY(highRatio < 0.35);
    QVERIFY(std::abs(lowRatio - 1.0) < 0.05);
}

void EngineSoundTest::equaliserBoostNeverClips() {
    // "2K" at +100 lifts a -6 dBFS tone of its band by 12 dB, twice full scale: the limiter turns it down instead.
    auto withBoost = [](TXAPlayer& e) {
        EqualizerPage page(&e, nullptr);
        page.cbEQ->setChecked(true);
        page.s[0]->setValue(100);
    };
    // 16384 is half of full scale.
    const Frames input = tone(kRate, 300, 16384, 16384);
    const Frames out = render(input, withBoost);
    QCOMPARE(out.size(), input.size());
    std::size_t atFullScale = 0;
    for (std::int16_t s : out)
        atFullScale += (s >= 32767 || s <= -32767) ? 1 : 0;
    QCOMPARE(atFullScale, std::size_t(0));
    // Past the first tenth of a second: a sine turned down evenly (a clipped one has a higher RMS for its
    // peak), and still louder than the tone that went in.
    double peak = 0;
    for (std::size_t i = 4410; i < kRate - 4410; ++i)
        peak = std::max(peak, std::abs(double(out[2 * i])));
    const double level = rms(out, 0, 4410, kRate - 4410);
    // Shape stays within 0.02 of 1 only if the whole waveform was scaled evenly; the 1.2 times the
    // input RMS, about 1.6 dB, shows the boost still survives the limiter.
    const double shape = level * std::sqrt(2.0) / peak;
    qInfo("peak %.0f, rms %.0f, rms times root 2 over peak %.3f", peak, level, shape);
    QVERIFY(std::abs(shape - 1.0) < 0.02);
    QVERIFY(level > rms(input, 0, 4410, kRate - 4410) * 1.2);
}

QTEST_MAIN(EngineSoundTest)
#include "EngineSoundTest.moc"
