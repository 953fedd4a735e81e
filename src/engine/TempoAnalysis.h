#pragma once

#include "engine/LoudnessMeter.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// A song's tempo and beat grid.
struct BeatGrid {
    double bpm = 0.0;        // folded into 70..180, one decimal; 0 when the song has no clear beat
    double firstBeat = 0.0;  // seconds from the start of the song to its first beat
    double beatPeriod = 0.0; // seconds from one beat to the next, as fitted (finer than bpm)
    bool known() const { return bpm > 0.0; }
};

// Finds the tempo of a song, heard at about 11 kHz (beats need no more): aubio's spectral-flux onset detection gives the onset strength every ~6 ms;
// a comb over its autocorrelation picks the beat among 70..180 BPM (the slower of two octaves unless the
// off-beats are as strong as the beats), and a fit of an evenly spaced grid over the whole song sets the
// period and the first beat. Songs without a clear beat (speech, noise, a steady tone) get none.
class TempoAnalysis {
public:
    explicit TempoAnalysis(int rate);
    ~TempoAnalysis();
    TempoAnalysis(const TempoAnalysis&) = delete;
    TempoAnalysis& operator=(const TempoAnalysis&) = delete;

    // Mono samples in -1..1, any number at a time.
    void add(const float* samples, std::size_t count);
    BeatGrid result() const;

    // Decodes a song through the engine's own decoders and analyses it; with loudness, the same pass also
    // measures its loudness and true peak. False when it cannot be decoded; also false, with no result, once
    // cancel is set.
    static bool analyseFile(const std::string& path, BeatGrid& grid, const std::atomic<bool>* cancel = nullptr,
                            Loudness* loudness = nullptr);

private:
    struct Aubio;
    int rate_;         // after the first decimation
    int decimation_;   // input samples per analysed sample
    int summed_ = 0;
    float sum_ = 0.0f;
    std::size_t hop_;
    std::vector<float> pending_;
    std::vector<float> strength_; // onset strength per hop
    Aubio* aubio_ = nullptr;
};
