#pragma once

#include <optional>

// What a deck knows of its song's level: measured by the analysis, or from its ReplayGain tag until then.
struct SongLevel {
    double loudness = 0.0;          // integrated, LUFS
    std::optional<double> truePeak; // dBTP; unknown for a tag without a peak
};

// The gain in dB that brings a song to target LUFS, held so that its true peak stays at -1 dBTP or under,
// in hundredths of a dB rounded down. A silent song gets none.
double normalisingGain(const SongLevel& level, double target);
