#pragma once

#include "engine/NullOutput.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

// Sound devices for tests, handed to a real engine with TXAPlayer::useOutput. Both play in real time with
// about 100 ms waiting, as a sound server's buffer does.

// A device that notes when sound arrives and how long it had nothing to play.
class RecordingOutput : public NullOutput {
public:
    using Clock = std::chrono::steady_clock;
    // What the device heard; shared with the test's thread.
    struct Log {
        // The next frame that is not silence is timed from here on.
        void arm();
        // When that frame arrived; empty until it has.
        bool soundSince(Clock::time_point& at) const;
        // The longest stretch, since the first sound, in which a playing device ran dry.
        Clock::duration longestSilence() const;
        void clearSilence();

        mutable std::mutex mutex;
        bool armed = false;
        bool sounded = false;
        Clock::time_point soundAt{};
        bool heardAnything = false;
        Clock::duration silence{};
    };

    explicit RecordingOutput(std::shared_ptr<Log> log) : NullOutput(1.0, true, 0.1), log_(std::move(log)) {}

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    void pause() override;
    void resume() override;
    void discard() override;
    void end() override;

private:
    // From now on the device runs dry when what waits has been heard.
    void expectDryAfterQueue(Clock::time_point now);

    std::shared_ptr<Log> log_;
    bool playing_ = false;     // a stream is open: a dry device counts as silence
    Clock::time_point dryAt_{}; // when what the device holds will all have been heard
};

// A device that keeps everything it plays, each piece with the moment it is heard, so that two decks'
// outputs can be laid on one time line (the mix a listener hears).
class TapeOutput : public NullOutput {
public:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point heardAt; // when its first frame is heard
        std::vector<std::int16_t> frames;
    };
    struct Tape {
        std::mutex mutex;
        int rate = 44100;
        std::vector<Piece> pieces;
    };

    explicit TapeOutput(std::shared_ptr<Tape> tape) : NullOutput(1.0, true, 0.1), tape_(std::move(tape)) {}

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;

private:
    std::shared_ptr<Tape> tape_;
};

// A device a test can pull out: after playing for a while it goes away (its stream stops with an error), and
// it cannot start again until the test puts it back.
class UnpluggableOutput : public RecordingOutput {
public:
    struct Socket {
        std::atomic<bool> present{true};
        std::atomic<int> unplugAfterMs{-1}; // while playing, goes away this long after a start; -1: stays
    };
    UnpluggableOutput(std::shared_ptr<Socket> socket, std::shared_ptr<Log> log)
        : RecordingOutput(std::move(log)), socket_(std::move(socket)) {}

    bool begin(int rate, std::string& error) override;
    bool failed(std::string& why) override;

private:
    std::shared_ptr<Socket> socket_;
    Clock::time_point begunAt_{};
};
