#include "support/ToneFiles.h"

#include <QFile>
#include <cmath>
#include <lame/lame.h>
#include <sndfile.h>
#include <vector>

namespace {

std::vector<short> tone(const ToneSpec& spec) {
    const auto frames = static_cast<std::size_t>(spec.seconds * spec.rate);
    std::vector<short> samples(frames * static_cast<std::size_t>(spec.channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = spec.amplitude * 32767.0 * std::sin(2.0 * M_PI * spec.frequency * double(i) / spec.rate);
        for (int c = 0; c < spec.channels; ++c)
            samples[i * spec.channels + c] = static_cast<short>(std::lround(v));
    }
    return samples;
}

} // namespace

bool writeToneWav(const QString& path, const ToneSpec& spec) {
    SF_INFO info{};
    info.samplerate = spec.rate;
    info.channels = spec.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const std::vector<short> samples = tone(spec);
    const auto frames = static_cast<sf_count_t>(samples.size() / spec.channels);
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

bool writeToneMp3(const QString& path, const ToneSpec& spec) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, spec.rate);
    lame_set_num_channels(lame, spec.channels);
    lame_set_mode(lame, spec.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_write_id3tag_automatic(lame, 0);
    if (!spec.title.isEmpty() || !spec.artist.isEmpty()) {
        id3tag_init(lame);
        id3tag_v1_only(lame);
        id3tag_set_title(lame, spec.title.constData());
        id3tag_set_artist(lame, spec.artist.constData());
    }
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    const std::vector<short> samples = tone(spec);
    const int frames = static_cast<int>(samples.size() / spec.channels);
    std::vector<unsigned char> out(static_cast<std::size_t>(1.25 * frames + 7200 + 16384));
    int n = spec.channels == 1
                ? lame_encode_buffer(lame, samples.data(), samples.data(), frames, out.data(), int(out.size()))
                : lame_encode_buffer_interleaved(lame, const_cast<short*>(samples.data()), frames, out.data(),
                                                 int(out.size()));
    QByteArray bytes;
    if (n >= 0)
        bytes.append(reinterpret_cast<const char*>(out.data()), n);
    n = lame_encode_flush(lame, out.data(), int(out.size()));
    if (n >= 0)
        bytes.append(reinterpret_cast<const char*>(out.data()), n);
    // The ID3v1 block goes at the very end.
    const std::size_t tagSize = lame_get_id3v1_tag(lame, out.data(), out.size());
    if (tagSize > 0 && tagSize <= out.size())
        bytes.append(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(tagSize));
    lame_close(lame);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
