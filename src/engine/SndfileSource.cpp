/*
 * Reads audio files through libsndfile and hands them on as interleaved 16-bit stereo frames.
 * open() checks that the file decodes and has a usable rate and channel count, then records rate,
 * channels, length and seekability. read() passes two-channel files straight through, doubles mono
 * into both sides and averages wider files down to two channels. seek() keeps every request inside
 * the known length.
 */
#include "engine/SndfileSource.h"

#include <sndfile.h>

#include <algorithm>

SndfileSource::~SndfileSource() {
    // A source whose open failed never reaches here with a handle, so the null check covers only
    // the default state.
    if (file_ != nullptr)
        sf_close(file_);
}

std::unique_ptr<AudioSource> SndfileSource::open(const std::string& path, int& code, std::string& text) {
    // The source is built first so that an early return releases it; on a failed sf_open its file_
    // stays null and the destructor closes nothing.
    std::unique_ptr<SndfileSource> source(new SndfileSource);
    SF_INFO info {};
    source->file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (source->file_ == nullptr) {
        code = AudioSource::kUndecodable;
        text = "No es un archivo de audio, o está demasiado dañado para reproducirse";
        return nullptr;
    }
    // A file that opens but reports no channels or no rate is refused, since rate_ divides later
    // position arithmetic and channels_ sizes the scratch buffer.
    if (info.channels < 1 || info.samplerate <= 0) {
        code = AudioSource::kUndecodable;
        text = "El archivo está demasiado dañado para reproducirse: no tiene canales de audio";
        return nullptr;
    }
    source->rate_ = info.samplerate;
    source->channels_ = info.channels;
    // libsndfile answers SF_COUNT_MAX when it cannot find where a stream ends (a damaged last Ogg page): the
    // length is unknown, not endless, and the seek and position arithmetic must never see it.
    source->length_ = info.frames < SF_COUNT_MAX ? std::max<sf_count_t>(0, info.frames) : 0;
    source->seekable_ = info.seekable != 0;
    return source;
}

std::size_t SndfileSource::read(std::int16_t* frames, std::size_t maxFrames) {
    // Stereo needs no conversion, so libsndfile writes into the caller's buffer directly; a
    // negative count from it becomes zero frames.
    if (channels_ == 2)
        return static_cast<std::size_t>(std::max<sf_count_t>(0, sf_readf_short(file_, frames, static_cast<sf_count_t>(maxFrames))));
    // Wider or mono files are first read into scratch_, which holds maxFrames times channels_
    // samples.
    scratch_.resize(maxFrames * static_cast<std::size_t>(channels_));
    const sf_count_t got = std::max<sf_count_t>(0, sf_readf_short(file_, scratch_.data(), static_cast<sf_count_t>(maxFrames)));
    const std::size_t count = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t* in = scratch_.data() + i * static_cast<std::size_t>(channels_);
        if (channels_ == 1) {
            frames[2 * i] = frames[2 * i + 1] = in[0];
            continue;
        }
        // With five channels, left is the average of channels 0, 2 and 4 and right of 1 and 3;
        // counts is never zero here, because at least three channels reach this point.
        int sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (int c = 0; c < channels_; ++c) {
            sums[c & 1] += in[c];
            ++counts[c & 1];
        }
        frames[2 * i] = static_cast<std::int16_t>(sums[0] / counts[0]);
        frames[2 * i + 1] = static_cast<std::int16_t>(sums[1] / counts[1]);
    }
    return count;
}

std::int64_t SndfileSource::seek(std::int64_t frame) {
    if (!seekable_)
        return 0;
    // When the length is unknown (0), every request is clamped to frame 0.
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    const sf_count_t reached = sf_seek(file_, frame, SEEK_SET);
    // A failed seek reports frame 0.
    return reached < 0 ? 0 : reached;
}
