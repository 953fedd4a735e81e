#pragma once

#include <algorithm>
#include <cstdint>

// A float sample to 16 bits: clamped to the 16-bit range, then rounded to the nearest integer, ties to even,
// exactly as std::nearbyint does in the default rounding mode. Adding and taking away 1.5 x 2^23 leaves the
// rounded value behind in two instructions, where std::nearbyint is a library call on the baseline x86-64.
inline std::int16_t roundToSample(float value) {
    constexpr float kShift = 12582912.0f; // 1.5 x 2^23: every float near it is a whole number
    const float clamped = std::clamp(value, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>((clamped + kShift) - kShift);
}
