#include "engine/PortAudioSession.h"

#include <mutex>
#include <portaudio.h>

std::mutex& PortAudioSession::apiLock() {
    static std::mutex lock;
    return lock;
}

PortAudioSession::PortAudioSession() {
    const std::lock_guard<std::mutex> guard(apiLock());
    ok_ = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession() {
    if (!ok_)
        return;
    const std::lock_guard<std::mutex> guard(apiLock());
    Pa_Terminate();
}
