#pragma once

#include "dsp/DisplayFrame.h"

#include <array>
#include <atomic>

// A latest-value hand-over of display frames from the decoding thread to the window thread (a triple
// buffer): the writer never waits for the reader, the reader always gets the newest complete frame, and
// frames the reader missed are simply dropped.
class DisplayHandOver {
public:
    // Writer (decoding thread) only: the slot to fill, then publish() it.
    DisplayFrame& writeSlot() { return slots_[writeIndex_]; }
    void publish() noexcept;

    // Reader (window thread) only: true and the newest frame in out when one arrived since the last take.
    bool take(DisplayFrame& out) noexcept;

private:
    static constexpr unsigned kFresh = 4u;

    std::array<DisplayFrame, 3> slots_{};
    int writeIndex_ = 0;                  // decoding thread only
    int readIndex_ = 1;                   // window thread only
    std::atomic<unsigned> middle_{2u};    // both: the spare slot's index, with kFresh when it holds a new frame
};
