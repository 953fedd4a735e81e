/*
 * Shares the reader's written size with the encoder under one mutex. grew and finish notify after
 * unlocking, and waitFor's predicate checks the state itself, so neither a spurious wakeup nor a
 * notify sent before the wait is lost.
 */
#include "cd/ScratchFill.h"

void ScratchFill::reset() {
    std::lock_guard lock(mutex_);
    size_ = 0;
    finished_ = false;
}

void ScratchFill::grew(std::int64_t size) {
    {
        std::lock_guard lock(mutex_);
        size_ = size;
    }
    changed_.notify_all();
}

void ScratchFill::finish(std::int64_t size) {
    {
        std::lock_guard lock(mutex_);
        size_ = size;
        finished_ = true;
    }
    changed_.notify_all();
}

std::int64_t ScratchFill::waitFor(std::int64_t want, bool& finished) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return size_ >= want || finished_; });
    finished = finished_;
    return size_;
}
