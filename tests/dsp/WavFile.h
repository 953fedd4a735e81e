#pragma once

#include <QString>
#include <cstdint>
#include <sndfile.h>
#include <vector>

// Writes interleaved 16-bit stereo frames as a WAV file at rate; false when it cannot.
inline bool writeWav(const QString& path, const std::vector<std::int16_t>& frames, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto count = static_cast<sf_count_t>(frames.size() / 2);
    const auto written = sf_writef_short(file, frames.data(), count);
    sf_close(file);
    return written == count;
}
