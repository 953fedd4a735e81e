#pragma once

#include "engine/AudioOutput.h"

#include <atomic>
#include <memory>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Plays through a PulseAudio server (PipeWire's PulseAudio service too) on its default sink, or the sink
// PULSE_SINK names. The decoding thread writes straight into the server's queue, which is kept long (about
// a quarter of a second): a host that holds the decoding thread back for tens of milliseconds, as a busy or
// virtual machine does now and then, is ridden over without a gap. A control is still heard at once, because
// the unplayed part of the queue is written again: the listening level is applied here, as the sound leaves
// for the server, and a level change rewrites what was queued at the old level from a few milliseconds
// after the play point (a write that seeks back, which the server answers by rewinding its sink); the engine
// rewinds the queue the same way when it renders the sound again after any other change. An underrun never
// rebuilds the stream: the server carries on as soon as the next few milliseconds arrive.
class PulseOutput : public AudioOutput {
public:
    // True when a server answers within a short time (never starts one).
    static bool serverReachable();
    // Null with a text when no server answers.
    static std::unique_ptr<PulseOutput> create(std::string& error);
    // Whether the server of that name (as its server information gives it) replaces queued sound when a write
    // seeks back: PulseAudio does, and PipeWire's PulseAudio service from 1.0 on. Older PipeWire services
    // ignore the seek and would play the rewrite after what was queued; with them the queue is kept short
    // and nothing is rewritten.
    static bool rewritesQueue(const std::string& serverName);
    ~PulseOutput() override;

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    std::chrono::microseconds retryAfter() const override { return std::chrono::milliseconds(2); }
    std::uint64_t written() const override { return written_; }
    std::uint64_t played() const override;
    void pause() override;
    void resume() override;
    void discard() override;
    void end() override;
    bool realTime() const override { return true; }
    bool pacedByServer() const override { return true; }
    bool setsLevel() const override { return true; }
    void followLevel(const std::atomic<float>* level) override { level_.store(level, std::memory_order_release); }
    bool rewinds() const override { return rewrites_; }
    std::uint64_t rewindFloor() override;
    void rewind(std::uint64_t frame) override;
    void lastWritten() override;
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    bool failed(std::string& why) override;

private:
    PulseOutput(pa_threaded_mainloop* loop, pa_context* context, bool rewrites);
    // Client-library thread, with its lock held.
    static void ranDry(pa_stream* stream, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    // Decoding thread.
    float level() const;
    // With the client lock held: frames [dirty_, written_) go to the server, at the level now wanted, in one
    // write that seeks back over those it had already. After a rewind this waits until the frames reach as
    // far as the server's queue did (unless force): the queue never gets shorter, so the server never finds
    // it empty while the engine renders again.
    void flush(bool force);
    std::uint64_t playedLocked() const;
    // With the client lock held: the first frame a rewrite may replace, a few milliseconds past the play
    // point.
    std::uint64_t firstReplaceable() const;
    // With the client lock held: asks the server for its timing, once at a time.
    void askTiming() const;
    static void timingCame(pa_stream* stream, int success, void* self);
    void closeStream();
    void start();
    void cork(bool corked);

    pa_threaded_mainloop* loop_;
    pa_context* context_;
    const bool rewrites_; // the server replaces queued sound: a long queue, rewritten when a control moves
    pa_stream* stream_ = nullptr; // made and ended by the decoding thread under the client lock
    int rate_ = 0;                // decoding thread only
    bool started_ = false;        // decoding thread only: uncorked since the last begin, pause or discard
    bool paused_ = false;         // decoding thread only
    std::atomic<bool> playing_{false};     // set by the decoding thread; an underflow counts only while true
    std::atomic<bool> lastWritten_{false}; // the stream's end is written: running dry is no underrun
    std::atomic<bool> lost_{false};        // set by the client thread when the stream or the server goes away
    std::atomic<bool> ranDry_{false};      // the server played all it had since the last write
    mutable bool timingAsked_ = false;     // under the client lock: a timing update is on its way
    std::atomic<const std::atomic<float>*> level_{nullptr}; // the listening level to follow (none: full)
    std::atomic<std::uint64_t> underruns_{0}; // written by the client thread, read anywhere
    // Decoding thread only. Frames are counted from the stream's opening; the server's queue holds
    // [played(), sent_), and the copy below keeps the frames as given, before the level.
    std::uint64_t written_ = 0;       // the frames taken from the engine end here (a rewind moves it back)
    std::uint64_t sent_ = 0;          // the server's write position
    std::uint64_t dirty_ = 0;         // from here on the frames must go to the server (again)
    std::uint64_t floor_ = 0;         // no rewrite reaches before this frame (the last discard)
    mutable std::uint64_t heard_ = 0; // played() never goes back
    std::vector<std::int16_t> kept_;  // a ring by frame number: each frame as given
    std::vector<float> keptLevel_;    // and the level it went out at
    std::vector<std::int16_t> out_;   // one write's frames at their level
    float appliedLevel_ = 1.0f;       // the level reached at sent_
    float wantedLevel_ = 1.0f;        // the level the queue was last written for
};
