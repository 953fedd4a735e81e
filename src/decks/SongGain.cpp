#include "decks/SongGain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPeakCeiling = -1.0; // dBTP
constexpr double kSilent = -70.0;     // LUFS: nothing passes the measurement's gate
constexpr double kMostCut = -60.0;    // the engine's range, dB
constexpr double kMostBoost = 24.0;

} // namespace

double normalisingGain(const SongLevel& level, double target) {
    if (level.loudness <= kSilent)
        return 0.0;
    double gain = target - level.loudness;
    if (level.truePeak)
        gain = std::min(gain, kPeakCeiling - *level.truePeak);
    gain = std::clamp(gain, kMostCut, kMostBoost);
    return std::floor(gain * 100.0 + 1e-9) / 100.0;
}
