#pragma once

#include <QString>
#include <optional>

// A ReplayGain 2.0 track gain as a song's tags give it (REPLAYGAIN_TRACK_GAIN, with its peak when present).
struct ReplayGainTag {
    double trackGain = 0.0;          // dB that bring the song to -18 LUFS
    std::optional<double> trackPeak; // dBTP (the tag holds it as a linear factor)

    // The song's integrated loudness the gain stands for.
    double loudness() const { return -18.0 - trackGain; }
};

// Reads the track gain through TagLib from an ID3v2 TXXX frame (MP3, WAV) or a Vorbis comment (Ogg, FLAC).
// Nothing when the file has none or it cannot be read as a number.
std::optional<ReplayGainTag> readReplayGain(const QString& path);
