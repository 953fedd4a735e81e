#include "engine/PortAudioSession.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cstdlib>

namespace {
// ALSA reports every missing card configuration on standard error while PortAudio probes the devices;
// the device list is what counts, so those reports are silenced.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
// Likewise JACK, which reports at length that no JACK server runs when PortAudio looks for one.
void quietJack(const char*) {}
} // namespace

std::mutex& PortAudioSession::apiLock() {
    static std::mutex lock;
    return lock;
}

PortAudioSession::PortAudioSession() {
    const std::lock_guard<std::mutex> guard(apiLock());
    snd_lib_error_set_handler(&quietAlsa);
    // Use a JACK server that runs; never start one just to look at it.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    jack_set_error_function(&quietJack);
    jack_set_info_function(&quietJack);
    ok_ = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession() {
    if (!ok_)
        return;
    const std::lock_guard<std::mutex> guard(apiLock());
    Pa_Terminate();
}
