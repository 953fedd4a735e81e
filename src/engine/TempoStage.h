#pragma once

#include "engine/PitchShifter.h"
#include "engine/TimeStretcher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The deck's speed: without key lock the pitch resamples (tempo and key move together); with key lock it
// time-stretches (the key stays). With key lock the frames pass untouched until the pitch first leaves
// 1000, so a deck at its own speed sounds bit for bit as without key lock. Changing path while a song
// plays crossfades the two over a block, the stretcher primed with the frames just played, so there is
// neither a click nor a gap. Decoding thread only; nothing is allocated per block.
class TempoStage {
public:
    TempoStage();

    void setRate(int rate);
    // 500..1500; 0 counts as 1000.
    void setPitch(int thousandths);
    int pitch() const { return resampler_.pitch(); }
    void setKeyLock(bool on);
    bool keyLock() const { return keyLock_; }
    // A new stream or a seek.
    void reset();
    // Runs count frames through the path in use; out holds the result until the next call.
    void process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out);
    // What the path still holds at the end of the stream.
    void flush(std::vector<std::int16_t>& out);
    // Source frames held back before they are heard.
    std::size_t heldFrames() const;

    // The source frames the stage remembers, to prime the time-stretcher when it joins mid-stream.
    static constexpr std::size_t kHistoryFrames = 8192; // well over the stretcher's start-up delay

    // The stage's state can be kept between blocks (not while it crossfades two paths) and put back, to
    // render a stretch again with the settings of now.
    bool canRestore() const { return switchBlocks_ == 0; }
    struct State {
        PitchShifter::State resampler;
        int path = 0;
    };
    // Only while canRestore().
    void save(State& state) const;
    // before: the source frames just before the point the state was saved at (up to kHistoryFrames). The
    // resampler's state comes back exactly; the time-stretcher's cannot be kept, so on that path it is primed
    // again with before, as when key lock joins mid-stream, and answers false: its sound then only follows on
    // from what was rendered before, and wants a short crossfade.
    bool restore(const State& state, const std::int16_t* before, std::size_t count);

private:
    enum class Path { Resample, Direct, Stretch };
    Path wanted() const;
    void enter(Path path);
    void run(Path path, const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out);
    void remember(const std::int16_t* in, std::size_t count);
    void splice(std::vector<std::int16_t>& out);

    PitchShifter resampler_;
    TimeStretcher stretcher_;
    bool keyLock_ = false;
    bool stretching_ = false; // key lock has left pitch 1000 since the last reset
    Path path_ = Path::Resample;
    Path entering_ = Path::Resample;
    int switchBlocks_ = 0;    // blocks run through both paths while the new one fills
    // The frames last given (a ring), to prime the stretcher when it joins mid-stream.
    std::vector<std::int16_t> history_;
    std::size_t historyAt_ = 0;
    std::size_t historyFill_ = 0;
    std::vector<std::int16_t> primer_;
    std::vector<std::int16_t> block_;    // one block's output of a path
    std::vector<std::int16_t> leaving_;  // the leaving path's output not yet given out
    std::vector<std::int16_t> incoming_; // the new path's output while it fills
};
