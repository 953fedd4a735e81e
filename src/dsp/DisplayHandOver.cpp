/*
 * Swaps slot indices through one atomic word, whose low two bits name the spare slot and whose bit
 * 2 marks it fresh. The writer and the reader each trade their own slot for the spare.
 */
#include "dsp/DisplayHandOver.h"

void DisplayHandOver::publish() noexcept {
    const unsigned previous = middle_.exchange(static_cast<unsigned>(writeIndex_) | kFresh, std::memory_order_acq_rel);
    writeIndex_ = static_cast<int>(previous & 3u);
}

bool DisplayHandOver::take(DisplayFrame& out) noexcept {
    if (!(middle_.load(std::memory_order_acquire) & kFresh))
        return false;
    const unsigned previous = middle_.exchange(static_cast<unsigned>(readIndex_), std::memory_order_acq_rel);
    readIndex_ = static_cast<int>(previous & 3u);
    // The copy is made after the exchange, once the writer can no longer reach this slot.
    out = slots_[readIndex_];
    return true;
}
