#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Where an engine's finished frames go (16-bit interleaved stereo at the stream's rate). Used only on
// the engine's decoding thread; counts are in frames since the output was made.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // A stream at rate starts (play after open or after stop). False with a text when it cannot.
    virtual bool begin(int rate, std::string& error) = 0;
    // Takes up to count frames and answers how many it took; fewer means "full, come back later".
    virtual std::size_t write(const std::int16_t* frames, std::size_t count) = 0;
    // How long to wait before writing again after a short write.
    virtual std::chrono::microseconds retryAfter() const { return std::chrono::milliseconds(4); }
    virtual std::uint64_t written() const = 0;
    // Frames heard so far (equal to written() for outputs that are not paced).
    virtual std::uint64_t played() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops the frames still waiting to be heard (stop, seek).
    virtual void discard() = 0;
    // The stream is over (end of stream, stop, another song): files are completed here.
    virtual void end() = 0;
    // Paced to a clock: volume and similar changes should then travel in small blocks.
    virtual bool realTime() const = 0;
    // Paced by a sound server's requests, so the thread writing to it waits between writes and can safely run
    // at real-time priority. A device that may take sound as fast as it comes answers false.
    virtual bool pacedByServer() const { return false; }
    // True when the output sets the listening level (volume, mute, master) itself, as the sound leaves for the
    // device: it can then hold more decoded sound in front of the device while a level change is still heard
    // at once. The engine then leaves the frames at full level and hands the output where to read the level.
    virtual bool setsLevel() const { return false; }
    // From now on the level is read from *level (0 silent, 1 as decoded), which any thread may set at any time;
    // changes are ramped, never a jump. Only where setsLevel() is true; level outlives the output.
    virtual void followLevel(const std::atomic<float>* level) { (void)level; }
    // True for an output that keeps a long queue in front of the device and can replace its unplayed part.
    virtual bool rewinds() const { return false; }
    // The earliest frame a rewind may still reach (the frame heard a few milliseconds from now); written()
    // where no rewind can be made.
    virtual std::uint64_t rewindFloor() { return written(); }
    // Forgets the frames written from frame on (rewindFloor() <= frame <= written()): the next write replaces
    // them, so a change made now is heard within milliseconds rather than after the whole queue.
    virtual void rewind(std::uint64_t frame) { (void)frame; }
    // The stream's last frame has been written: the device running dry after it is no underrun.
    virtual void lastWritten() {}
    // Times the device found nothing to play while playing.
    virtual std::uint64_t underruns() const { return 0; }
    // True, with the reason, once the output can no longer play what is written (its stream would not start,
    // or stopped by itself: the device was lost). The next begin() tries the device afresh.
    virtual bool failed(std::string& why) {
        (void)why;
        return false;
    }
};
