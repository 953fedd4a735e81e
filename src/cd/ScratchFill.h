#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// How far the scratch file has been written while a track is read, so that the encoder can follow the reader
// through the file instead of waiting for the whole track. The reader thread writes, the encoder thread waits.
class ScratchFill {
public:
    // A new track: nothing written yet.
    void reset();
    // Reader: the file now holds size bytes (header included), all flushed.
    void grew(std::int64_t size);
    // Reader: the track is read (or given up); size is the file's final size.
    void finish(std::int64_t size);
    // Encoder: waits until the file holds at least want bytes or the reading has finished; answers the bytes
    // there, and whether that is all there will be.
    std::int64_t waitFor(std::int64_t want, bool& finished);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t size_ = 0;  // guarded by mutex_
    bool finished_ = false;  // guarded by mutex_
};
