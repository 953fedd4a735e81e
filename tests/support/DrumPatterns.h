#pragma once

#include <cstdint>
#include <vector>

// Dance-music fixtures made in the test: a synthesised kick on beats 1 and 3, snare on 2 and 4, closed
// hi-hats on every eighth (quieter) and a bass line on the quarters, looped for the given time; four on the
// floor puts a kick on every beat (house). The first kick falls at firstBeat seconds. 16-bit interleaved
// stereo at 44100 Hz.
std::vector<std::int16_t> drumPattern(double bpm, double seconds, double firstBeat = 0.0, bool fourOnTheFloor = false);
// White noise: no beat at all.
std::vector<std::int16_t> whiteNoise(double seconds, double amplitude = 0.3);

constexpr int kPatternRate = 44100;
