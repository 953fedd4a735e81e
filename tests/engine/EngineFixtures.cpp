/*
 * Implements the shared engine-test helpers: whole-file byte reading and writing, reference
 * decoding into interleaved 16-bit samples with libmpg123 or libsndfile, measurements of one
 * channel's strongest frequency and level, a text log of engine signals, and loops that drive the
 * Qt event loop. A Sound connects them: decodeMp3 and readSound fill one, and dominantFrequency
 * and rms read it by frame and channel.
 */
#include "EngineFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fftw3.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace fixtures {

void writeBytes(const std::string& path, const std::string& bytes) {
    // Truncates any existing file, so the bytes given become the whole file; readBytes returns
    // them as one binary string, which is empty when the file cannot be opened.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Sound decodeMp3(const std::string& path) {
    Sound sound;
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Only signed 16-bit output is allowed, at every rate libmpg123 lists and in mono or stereo,
    // so the decoder keeps the file's own rate and channel count and never converts the sample
    // format.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK)
        throw std::runtime_error("mpg123 cannot open " + path);
    long rate = 0;
    int encoding = 0;
    mpg123_getformat(handle, &rate, &sound.channels, &encoding);
    sound.rate = static_cast<int>(rate);
    unsigned char buffer[16384];
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle, buffer, sizeof buffer, &done);
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
        sound.samples.insert(sound.samples.end(), samples, samples + done / 2);
        // A read can hand back bytes together with a non-OK result, so they are stored first. The
        // loop ends at the first call that is neither OK nor a format change and gives no bytes,
        // such as at the end of the stream.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT && done == 0)
            break;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return sound;
}

Sound readSound(const std::string& path) {
    Sound sound;
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path);
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    // info.frames counts frames, so the buffer holds frames × channels interleaved samples, e.g.
    // 44100 stereo frames → 88200.
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

double dominantFrequency(const Sound& sound, int channel, std::size_t skipFrames) {
    constexpr int kSize = 32768;
    std::vector<float> in(kSize, 0.0f);
    const std::size_t frames = sound.frames();
    // Applies a Hann window to up to 32768 frames after skipFrames; if fewer remain, the rest of
    // the buffer stays zero.
    for (int i = 0; i < kSize && skipFrames + static_cast<std::size_t>(i) < frames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSize);
        in[static_cast<std::size_t>(i)] = static_cast<float>(
            sound.samples[(skipFrames + static_cast<std::size_t>(i)) * static_cast<std::size_t>(sound.channels) +
                          static_cast<std::size_t>(channel)] * window);
    }
    std::vector<fftwf_complex> out(kSize / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> magnitude(out.size());
    // Bin 0, the constant offset, is never a candidate, so peak starts at 1 and peak - 1 below is
    // always a valid index.
    std::size_t peak = 1;
    for (std::size_t k = 1; k < out.size(); ++k) {
        magnitude[k] = std::hypot(out[k][0], out[k][1]);
        if (magnitude[k] > magnitude[peak])
            peak = k;
    }
    double offset = 0.0;
    // Fits a parabola through the log magnitudes of the peak and its two neighbours to place the
    // peak between bins; the last bin gets no correction. At 44100 Hz a bin is about 1.346 Hz, so
    // bin 743 with an offset of 0.1 gives about 1000.08 Hz.
    if (peak + 1 < magnitude.size()) {
        const double a = std::log(magnitude[peak - 1] + 1e-9);
        const double b = std::log(magnitude[peak] + 1e-9);
        const double c = std::log(magnitude[peak + 1] + 1e-9);
        offset = 0.5 * (a - c) / (a - 2 * b + c);
    }
    return (static_cast<double>(peak) + offset) * sound.rate / kSize;
}

double rms(const Sound& sound, int channel, std::size_t from, std::size_t to) {
    // The end is clamped to the sound's length; an empty or reversed range returns 0 instead of
    // dividing by zero.
    to = std::min(to, sound.frames());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = sound.samples[i * static_cast<std::size_t>(sound.channels) + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

EventLog::EventLog(EngineControl& engine) {
    connect(&engine, &EngineControl::playerState, this, [this](int s) { lines << QStringLiteral("state %1").arg(s); });
    connect(&engine, &EngineControl::inputName, this, [this](const QString& n) { lines << QStringLiteral("name ") + n; });
    connect(&engine, &EngineControl::streamDuration, this,
            [this](int s) { lines << QStringLiteral("duration %1").arg(s); });
    connect(&engine, &EngineControl::inputPosition, this,
            [this](int o, int r) { lines << QStringLiteral("position %1 %2").arg(o).arg(r); });
    connect(&engine, &EngineControl::inputTimecode, this, [this](int h, int m, int s, int f) {
        lines << QStringLiteral("timecode %1 %2 %3 %4").arg(h).arg(m).arg(s).arg(f);
    });
    connect(&engine, &EngineControl::engineError, this, [this](int c, int code, const QString& text) {
        lines << QStringLiteral("error %1 %2 %3").arg(c).arg(code).arg(text);
    });
    connect(&engine, &EngineControl::soundDropped, this, [this] { lines << QStringLiteral("dropped"); });
}

QStringList EventLog::starting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // done() is tested before the timeout, so a condition that already holds returns true at once.
    // Each round handles events for up to 5 ms and then sleeps 2 ms.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void ensureApplication() {
    // argc and argv are static because QCoreApplication keeps referring to them while it lives.
    // When an instance already exists, the call does nothing.
    static int argc = 1;
    static char name[] = "engine_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv); // lives until the program ends
}

} // namespace fixtures
