#pragma once

#include "engine/AudioOutput.h"
#include "engine/PortAudioSession.h"
#include "engine/SpscRing.h"

#include <atomic>
#include <memory>

// Plays through one PortAudio output device. The decoding thread fills a lock-free ring; the device's
// callback only copies from it and plays silence (counting an underrun) when it runs dry.
class PortAudioOutput : public AudioOutput {
public:
    // PortAudio's device of that index (OutputDevices finds it); null with a text when PortAudio cannot start.
    static std::unique_ptr<PortAudioOutput> create(int device, std::string& error);
    ~PortAudioOutput() override;

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    std::uint64_t written() const override { return ring_.produced(); }
    std::uint64_t played() const override { return ring_.consumed(); }
    void pause() override;
    void resume() override;
    void discard() override;
    void end() override;
    bool realTime() const override { return true; }
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    bool failed(std::string& why) override;

    // What the device callback does with one block: copies what the ring holds into out and fills the
    // rest with silence. Real-time safe; public so that benchmarks can time it.
    static void render(SpscRing& ring, std::int16_t* out, std::size_t frames,
                       std::atomic<std::uint64_t>& underruns) noexcept;

private:
    PortAudioOutput(int device);
    static int callback(const void* input, void* output, unsigned long frames,
                        const struct PaStreamCallbackTimeInfo* timeInfo,
                        unsigned long flags, void* self);
    // PortAudio's word that the stream is no longer running, asked for or not.
    static void streamFinished(void* self);
    void closeStream();
    void startStream();

    PortAudioSession session_;
    int device_;
    void* stream_ = nullptr;     // decoding thread only
    int rate_ = 0;               // decoding thread only
    bool started_ = false;       // decoding thread only
    bool paused_ = false;        // decoding thread only
    std::string failure_;        // decoding thread only: why the stream cannot play; empty while it can
    std::atomic<bool> finished_{false}; // set by PortAudio's thread when the stream stops; cleared before each start
    SpscRing ring_;              // producer: decoding thread; consumer: device callback
    std::atomic<std::uint64_t> underruns_{0}; // written by the callback, read anywhere
};
