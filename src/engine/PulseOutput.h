#pragma once

#include "engine/AudioOutput.h"
#include "engine/SpscRing.h"

#include <atomic>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Plays through a PulseAudio server (PipeWire's PulseAudio service too) on its default sink, or the sink
// PULSE_SINK names. The decoding thread fills a lock-free ring; the client library's own thread copies from
// it whenever the server asks for more. The server's queue is kept short and explicit, and an underrun never
// rebuilds the stream: the server carries on as soon as the next few milliseconds arrive. The ring holds
// enough decoded sound to ride over the decoding thread being late; the listening level is applied as the
// sound leaves the ring, so a volume move is heard after the server's queue alone.
class PulseOutput : public AudioOutput {
public:
    // True when a server answers within a short time (never starts one).
    static bool serverReachable();
    // Null with a text when no server answers.
    static std::unique_ptr<PulseOutput> create(std::string& error);
    ~PulseOutput() override;

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    std::chrono::microseconds retryAfter() const override { return std::chrono::milliseconds(2); }
    std::uint64_t written() const override { return ring_.produced(); }
    std::uint64_t played() const override { return ring_.consumed(); }
    void pause() override;
    void resume() override;
    void discard() override;
    void end() override;
    bool realTime() const override { return true; }
    bool pacedByServer() const override { return true; }
    bool setsLevel() const override { return true; }
    void followLevel(const std::atomic<float>* level) override { level_.store(level, std::memory_order_release); }
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    bool failed(std::string& why) override;

private:
    PulseOutput(pa_threaded_mainloop* loop, pa_context* context);
    // Client-library thread, with its lock held.
    static void requested(pa_stream* stream, std::size_t bytes, void* self);
    static void ranDry(pa_stream* stream, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    void fill(std::size_t bytes);
    float level() const;
    void applyLevel(std::int16_t* frames, std::size_t count);
    // Decoding thread.
    void closeStream();
    void start();
    void cork(bool corked);

    pa_threaded_mainloop* loop_;
    pa_context* context_;
    pa_stream* stream_ = nullptr; // made and ended by the decoding thread under the client lock
    int rate_ = 0;                // decoding thread only
    bool started_ = false;        // decoding thread only: uncorked since the last begin, pause or discard
    bool paused_ = false;         // decoding thread only
    std::atomic<bool> playing_{false}; // set by the decoding thread; an underflow counts only while true
    std::atomic<bool> lost_{false};    // set by the client thread when the stream or the server goes away
    std::uint32_t queueBytes_ = 0;     // the server queue asked for; under the client lock
    SpscRing ring_;               // producer: decoding thread; consumer: client thread (with the lock held)
    std::atomic<const std::atomic<float>*> level_{nullptr}; // the listening level to follow (none: full)
    float appliedLevel_ = 1.0f;      // under the client lock: where the ramp towards the level has got to
    std::atomic<std::uint64_t> underruns_{0}; // written by the client thread, read anywhere
};
