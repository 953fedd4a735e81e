#pragma once

#include <mutex>

// Keeps PortAudio initialised while alive; sessions nest (PortAudio counts them).
class PortAudioSession {
public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
    bool ok() const { return ok_; }
    // PortAudio's set-up, device list and stream opening are not thread-safe, and each engine instance works
    // on its own thread: callers hold this lock around them (never in the audio callback).
    static std::mutex& apiLock();

private:
    bool ok_ = false;
};
