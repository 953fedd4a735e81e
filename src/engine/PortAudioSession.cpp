#include "engine/PortAudioSession.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

namespace {
// ALSA reports every missing card configuration on standard error while PortAudio probes the devices;
// the device list is what counts, so those reports are silenced.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
} // namespace

std::mutex& PortAudioSession::apiLock() {
    static std::mutex lock;
    return lock;
}

PortAudioSession::PortAudioSession() {
    const std::lock_guard<std::mutex> guard(apiLock());
    snd_lib_error_set_handler(&quietAlsa);
    ok_ = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession() {
    if (!ok_)
        return;
    const std::lock_guard<std::mutex> guard(apiLock());
    Pa_Terminate();
}
