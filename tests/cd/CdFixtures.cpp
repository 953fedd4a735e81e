/*
 * Decodes MP3 and WAV files into interleaved 16-bit stereo samples and measures them:
 * toneFrequency counts left-channel zero crossings and peak finds the loudest sample, each over a
 * range of stereo frames. Left and right alternate, so frame i sits at indexes 2i and 2i+1.
 */
#include "CdFixtures.h"

#include <QFile>

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>

Samples decodeMp3(const QString& path) {
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clearing every output format and then allowing only 44.1 kHz stereo signed 16-bit means
    // every decoded file comes out in the same layout the WAV checks use.
    mpg123_format_none(handle);
    mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    Samples out;
    if (mpg123_open(handle, QFile::encodeName(path).constData()) == MPG123_OK) {
        std::vector<unsigned char> buffer(16384);
        for (;;) {
            std::size_t done = 0;
            const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
            const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
            // done counts bytes, so done / 2 samples are appended, including those of the read
            // that ends the loop.
            out.insert(out.end(), samples, samples + done / 2);
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return out;
}

Samples readWavSamples(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    Samples out(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, out.data(), info.frames);
    sf_close(file);
    return out;
}

double toneFrequency(const Samples& stereo, std::size_t from, std::size_t count) {
    const std::size_t frames = stereo.size() / 2;
    const std::size_t end = std::min(frames, from + count);
    int crossings = 0;
    for (std::size_t i = from + 1; i < end; ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0))
            ++crossings;
    // Each cycle crosses zero twice: 880 crossings over 44100 frames give 880 / 2 * 44100 / 44100
    // = 440 Hz. An empty range gives 0.
    return end > from ? crossings / 2.0 * 44100.0 / static_cast<double>(end - from) : 0.0;
}

int peak(const Samples& stereo, std::size_t from, std::size_t count) {
    int top = 0;
    for (std::size_t i = 2 * from; i < std::min(stereo.size(), 2 * (from + count)); ++i)
        top = std::max(top, std::abs(static_cast<int>(stereo[i])));
    return top;
}
