#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Signals of a known loudness for the loudness tests, at 48 kHz stereo (the rate whose K-weighting filter
// coefficients ITU-R BS.1770 publishes, so the reference below needs no filter design of its own).
constexpr int kLoudRate = 48000;

// Stereo pink noise (Paul Kellet's filter over white noise), independent channels, peak near full scale.
std::vector<double> pinkNoise(double seconds, unsigned seed = 1);
// A chord of sines (110, 220, 440, 880 Hz), both channels alike.
std::vector<double> chord(double seconds);
// The chord at about baseLufs with a millisecond's burst peaking at -3 dBFS every second: a quiet song whose
// peaks would pass -1 dBTP when it is brought up.
std::vector<double> clicks(double seconds, double baseLufs);

// Loudness of a stationary stereo signal by BS.1770's K-weighting and mean square, without gating, in LUFS:
// the reference the meter is checked against.
double referenceLoudness(const std::vector<double>& stereo);
// The signal scaled to the given reference loudness.
std::vector<double> scaledTo(const std::vector<double>& stereo, double lufs);
// 16-bit samples (rounded, clipped).
std::vector<std::int16_t> toSamples(const std::vector<double>& stereo);
// Writes a 16-bit stereo WAV at kLoudRate with libsndfile; throws on failure.
void writeLoudWav(const std::string& path, const std::vector<double>& stereo);
