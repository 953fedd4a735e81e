#pragma once

#include <cstddef>
#include <cstdint>

// A song's loudness as EBU R128 and ReplayGain 2.0 measure it.
struct Loudness {
    double integrated = 0.0; // LUFS; kSilent when nothing passes the absolute gate
    double truePeak = 0.0;   // dBTP; kSilent for digital silence
    static constexpr double kSilent = -70.0;
};

// Integrated loudness (libebur128) and true peak (TruePeak) of 16-bit interleaved frames, fed in any number
// of pieces.
class LoudnessMeter {
public:
    LoudnessMeter(int rate, int channels);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False when libebur128 could not be set up (then add does nothing and result answers silence).
    bool valid() const { return state_ != nullptr; }
    void add(const std::int16_t* frames, std::size_t count);
    Loudness result() const;

private:
    struct State;
    State* state_ = nullptr;
    int channels_ = 2;
};
