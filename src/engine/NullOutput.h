#pragma once

#include "engine/AudioOutput.h"

#include <chrono>

// Plays to no device: frames are "heard" at the stream's rate times speed (1 = real time, 8 for tests
// that must run fast), or as fast as they come when paced is false (start-up setting 45 with 101). About
// leadSeconds of sound waits to be heard, as in a sound card's buffer.
// Selected with "null:" or "null:xN" (speed N, for example "null:x8").
class NullOutput : public AudioOutput {
public:
    explicit NullOutput(double speed = 1.0, bool paced = true, double leadSeconds = 0.02)
        : speed_(speed), paced_(paced), leadSeconds_(leadSeconds) {}

    void setPaced(bool paced) { paced_ = paced; }

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    std::uint64_t written() const override { return written_; }
    std::uint64_t played() const override;
    void pause() override;
    void resume() override;
    void discard() override;
    void end() override {}
    bool realTime() const override { return paced_; }

protected:
    using Clock = std::chrono::steady_clock;

    bool running() const { return running_; }
    int rate() const { return rate_; }

private:
    double speed_;
    bool paced_;
    double leadSeconds_;
    int rate_ = 44100;
    bool running_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t playedBase_ = 0;
    Clock::time_point since_{};
};
