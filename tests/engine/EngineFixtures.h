#pragma once

#include "engine/EngineControl.h"
#include "support/ToneFiles.h"

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Fixtures and measurements shared by the engine tests: tones written with libsndfile and encoded with
// LAME, reference decoding with libmpg123, and a recorder of engine events.
namespace fixtures {

// Tones and their files come from the shared song fixtures.
inline std::vector<std::int16_t> tone(int rate, int channels, double seconds, double hertz, double amplitude = 0.5) {
    return toneSamples(rate, channels, seconds, hertz, amplitude);
}
inline void writeSound(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels,
                       int format) {
    writeSamples(path, samples, rate, channels, format);
}
inline void writeMp3(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels) {
    writeSamplesMp3(path, samples, rate, channels);
}
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};
// What libmpg123 decodes from an MP3 file, 16-bit, as its own channels.
Sound decodeMp3(const std::string& path);
// A sound file read with libsndfile as 16-bit samples.
Sound readSound(const std::string& path);

// The strongest frequency of one channel, by FFT with interpolation between bins.
double dominantFrequency(const Sound& sound, int channel, std::size_t skipFrames = 0);
// Root mean square of one channel over frames [from, to).
double rms(const Sound& sound, int channel, std::size_t from, std::size_t to);

// Records every event of an engine as one line ("state 1", "timecode 0 0 5 10", "error 8 -2 text").
class EventLog : public QObject {
public:
    explicit EventLog(EngineControl& engine);
    QStringList lines;
    QStringList starting(const QString& prefix) const;
    int count(const QString& line) const { return static_cast<int>(lines.count(line)); }
    bool has(const QString& line) const { return lines.contains(line); }
};

// Runs the event loop until done() holds or timeoutMs passes; answers done().
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);
// A QCoreApplication for the whole test program.
void ensureApplication();

} // namespace fixtures
