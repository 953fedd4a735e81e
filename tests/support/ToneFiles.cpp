/*
 * Builds sine-tone test songs. toneSamples makes interleaved 16-bit samples, writeSamples hands
 * them to libsndfile, and writeSamplesMp3 encodes them with LAME, patches in the encoder's Info
 * frame and can append an ID3v1 tag. id3v1Block builds a standalone 128-byte tag for tests that
 * assemble a file by hand. writeToneWav and writeToneMp3 run the same steps for a ToneSpec and
 * turn any std::runtime_error into false.
 */
#include "support/ToneFiles.h"

#include <QFile>
#include <cmath>
#include <fstream>
#include <lame/lame.h>
#include <numbers>
#include <sndfile.h>
#include <stdexcept>

std::vector<std::int16_t> toneSamples(int rate, int channels, double seconds, double hertz, double amplitude) {
    // Frames are rounded from rate times seconds, so 2.0 s at 44100 Hz gives 88200 frames, which
    // is 176400 samples in stereo.
    const auto frames = static_cast<std::size_t>(std::llround(rate * seconds));
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The same value goes to each channel; amplitude 1.0 peaks at 32767 and 0.5 at about half
        // of that.
        const double value =
            amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

void writeSamples(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels,
                  int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // sf_strerror with no handle reports why the last sf_open failed.
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // A trailing partial frame, from a sample count not divisible by channels, is not written.
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const bool complete = sf_writef_short(file, samples.data(), frames) == frames;
    // The file is closed before the short-write check, so it is closed on both paths.
    sf_close(file);
    if (!complete)
        throw std::runtime_error("cannot write all of " + path);
}

void writeSamplesMp3(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels,
                     const QByteArray& title, const QByteArray& artist) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    // The ID3v1 block is appended by hand below, after the Info tag is in place.
    lame_set_write_id3tag_automatic(lame, 0);
    // An ID3v1 block is written only when title or artist is non-empty; with both empty the file
    // has no tag at all.
    const bool tagged = !title.isEmpty() || !artist.isEmpty();
    if (tagged) {
        id3tag_init(lame);
        id3tag_v1_only(lame);
        id3tag_set_title(lame, title.constData());
        id3tag_set_artist(lame, artist.constData());
    }
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("lame_init_params failed");
    }
    const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
    // Room for the encoded data is a quarter more than the frame count plus 7200 bytes, with 16384
    // more for the flush; 2 s at 44100 Hz gives 110250 + 7200 + 16384 = 133834 bytes.
    std::vector<unsigned char> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    // Stereo goes through the interleaved call, while mono passes the same buffer as both the left
    // and the right input.
    int size = channels == 2 ? lame_encode_buffer_interleaved(lame, const_cast<short*>(samples.data()), frames,
                                                              out.data(), static_cast<int>(out.size()))
                             : lame_encode_buffer(lame, samples.data(), samples.data(), frames, out.data(),
                                                  static_cast<int>(out.size()));
    if (size < 0) {
        lame_close(lame);
        throw std::runtime_error("lame encoding failed");
    }
    // The flush writes into the space after what the encode call produced, and its byte count is
    // added to size.
    size += lame_encode_flush(lame, out.data() + size, static_cast<int>(out.size()) - size);
    std::string bytes(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(size));
    unsigned char tag[4096];
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    // The Info frame overwrites the first tagSize bytes of the stream, where the encoder left a
    // frame of that size for it; a tag longer than the whole output is left out.
    if (tagSize > 0 && tagSize <= bytes.size())
        bytes.replace(0, tagSize, reinterpret_cast<const char*>(tag), tagSize);
    if (tagged) {
        const std::size_t v1 = lame_get_id3v1_tag(lame, tag, sizeof tag);
        // The ID3v1 tag comes last, after the audio and the patched Info frame.
        bytes.append(reinterpret_cast<const char*>(tag), v1);
    }
    lame_close(lame);
    // Any earlier file is truncated; a failed open or write leaves the stream failed, which the
    // check below turns into an exception.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

QByteArray id3v1Block(const Id3v1Fields& fields) {
    QByteArray block(128, '\0');
    // Layout: title at 3, artist at 33 and album at 63, each 30 bytes wide; year at 93 in 4 bytes;
    // comment at 97 in 30; genre in the last byte.
    block.replace(0, 3, "TAG");
    // Each value is cut to its width and replaces the same number of bytes, so the block stays 128
    // bytes and shorter values leave zeros after them.
    const auto place = [&block](int at, int width, const QByteArray& value) {
        const QByteArray cut = value.left(width);
        block.replace(at, cut.size(), cut);
    };
    place(3, 30, fields.title);
    place(33, 30, fields.artist);
    place(63, 30, fields.album);
    place(93, 4, fields.year);
    place(97, 30, fields.comment);
    block[127] = char(fields.genre);
    return block;
}

bool writeToneWav(const QString& path, const ToneSpec& spec) {
    try {
        // QFile::encodeName gives the path in the file system's local encoding for libsndfile and
        // std::ofstream.
        writeSamples(QFile::encodeName(path).toStdString(),
                     toneSamples(spec.rate, spec.channels, spec.seconds, spec.frequency, spec.amplitude), spec.rate,
                     spec.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool writeToneMp3(const QString& path, const ToneSpec& spec) {
    try {
        writeSamplesMp3(QFile::encodeName(path).toStdString(),
                        toneSamples(spec.rate, spec.channels, spec.seconds, spec.frequency, spec.amplitude),
                        spec.rate, spec.channels, spec.title, spec.artist);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
