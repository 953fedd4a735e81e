/*
 * Maps levels 0-65535 linearly onto the control's range and back with rounding, and remembers the
 * last pair written so that its echo reads back exactly.
 */
#include "decks/MixerLevelMap.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTop = 65535.0;
}

long MixerLevelMap::toMixer(int level) {
    level = std::clamp(level, 0, 65535);
    // For a range of 0-100 and level 32768, 100*32768/65535 is 50.0008, which rounds to 50;
    // reading 50 back gives 32767.5, which rounds to 32768.
    const long value = min_ + std::lround(static_cast<double>(max_ - min_) * level / kTop);
    written_ = value;
    writtenLevel_ = level;
    return value;
}

int MixerLevelMap::toLevel(long value) const {
    if (max_ <= min_)
        return 0;
    if (value == written_)
        return writtenLevel_;
    const long inside = std::clamp(value, min_, max_) - min_;
    return static_cast<int>(std::lround(kTop * static_cast<double>(inside) / static_cast<double>(max_ - min_)));
}
