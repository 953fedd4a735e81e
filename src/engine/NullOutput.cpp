/*
 * Counts frames for an output that makes no sound. Unpaced, each write is taken whole and counts
 * as heard at once. Paced, played() follows the wall clock from since_ at rate_×speed_ above
 * playedBase_, and write takes only enough frames to stay leadSeconds_ ahead, holding the caller
 * to real time.
 */
#include "engine/NullOutput.h"

#include <algorithm>

bool NullOutput::begin(int rate, std::string&) {
    rate_ = rate > 0 ? rate : 44100;
    playedBase_ = written_;
    since_ = Clock::now();
    running_ = true;
    return true;
}

std::uint64_t NullOutput::played() const {
    if (!paced_)
        return written_;
    if (!running_)
        return playedBase_;
    const double seconds = std::chrono::duration<double>(Clock::now() - since_).count();
    const auto elapsed = static_cast<std::uint64_t>(seconds * rate_ * speed_);
    return std::min(written_, playedBase_ + elapsed);
}

std::size_t NullOutput::write(const std::int16_t*, std::size_t count) {
    if (!paced_) {
        written_ += count;
        return count;
    }
    if (!running_)
        return 0;
    // The +1 admits a frame even when lead rounds to 0. At 44100 Hz, speed 1 and 0.5 s, room is
    // 22051 frames above what was heard.
    const auto lead = static_cast<std::uint64_t>(rate_ * speed_ * leadSeconds_) + 1;
    const std::uint64_t heard = played();
    if (heard == written_) {
        // Caught up (start, or the decoder fell behind): the clock restarts from here.
        playedBase_ = written_;
        since_ = Clock::now();
    }
    const std::uint64_t room = heard + lead > written_ ? heard + lead - written_ : 0;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(room, count));
    written_ += taken;
    return taken;
}

void NullOutput::pause() {
    playedBase_ = played();
    running_ = false;
}

void NullOutput::resume() {
    if (running_)
        return;
    since_ = Clock::now();
    running_ = true;
}

void NullOutput::discard() {
    // Unheard frames are forgotten, and the clock restarts from what was heard.
    written_ = played();
    playedBase_ = written_;
    since_ = Clock::now();
}
