#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Checks on the sound the CD tests produce: decoded MP3s and WAVs, and what a tone looks like.
using Samples = std::vector<std::int16_t>;

// The MP3 decoded by libmpg123 to 16-bit stereo at 44.1 kHz.
Samples decodeMp3(const QString& path);
// The samples of a 16-bit stereo WAV file.
Samples readWavSamples(const QString& path);
// The tone's frequency in the left channel, from its zero crossings over frames [from, from + count).
double toneFrequency(const Samples& stereo, std::size_t from, std::size_t count);
// The largest absolute sample value in frames [from, from + count).
int peak(const Samples& stereo, std::size_t from, std::size_t count);
