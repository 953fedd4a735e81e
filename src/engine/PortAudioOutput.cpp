/*
 * Plays interleaved 16-bit stereo through one PortAudio stream: the decoding thread writes frames
 * into ring_, and PortAudio's callback thread copies them out through render, filling any
 * shortfall with silence. begin opens a stream (or reuses the open one at the same rate), and
 * write starts it once the ring is full. pause, discard and end stop it, and resume starts it
 * again. A start that fails, or a stream that stops by itself, leaves a reason in failure_ for
 * failed to report. Every PortAudio call except the callback holds PortAudioSession::apiLock.
 */
#include "engine/PortAudioOutput.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

namespace {
// begin turns this into the ring's limit: 44100 Hz gives 882 frames, never fewer than 512.
constexpr double kRingSeconds = 0.02; // what may wait in the ring: keeps changes audible within 50 ms
constexpr std::size_t kRingStorage = 1 << 13;

// Why a stream could not be opened, in the program's language; PortAudio's own texts are English.
std::string openFailure(PaError result, int rate) {
    switch (result) {
    case paDeviceUnavailable:
        return "el dispositivo no está disponible o lo está usando otro programa";
    case paInvalidDevice:
        return "el dispositivo ya no existe";
    case paInvalidSampleRate:
        return "el dispositivo no acepta la frecuencia de " + std::to_string(rate) + " Hz";
    case paInvalidChannelCount:
        return "el dispositivo no tiene salida estéreo";
    case paInsufficientMemory:
        return "no hay memoria suficiente";
    default:
        return "error " + std::to_string(result) + " del sistema de sonido";
    }
}
} // namespace

std::unique_ptr<PortAudioOutput> PortAudioOutput::create(int device, std::string& error) {
    // This session only checks that PortAudio starts; the output keeps its own session_ for its
    // lifetime.
    PortAudioSession probe;
    if (!probe.ok()) {
        error = "No se puede iniciar el sistema de sonido";
        return nullptr;
    }
    return std::unique_ptr<PortAudioOutput>(new PortAudioOutput(device));
}

PortAudioOutput::PortAudioOutput(int device) : device_(device), ring_(kRingStorage) {}

PortAudioOutput::~PortAudioOutput() { closeStream(); }

void PortAudioOutput::render(SpscRing& ring, std::int16_t* out, std::size_t frames,
                             std::atomic<std::uint64_t>& underruns) noexcept {
    const std::size_t got = ring.read(out, frames);
    // Frames are two samples of two bytes each. For 256 frames with 200 in the ring, 56 frames
    // (224 bytes) from sample 400 on are zeroed, and the short block counts as one underrun.
    if (got < frames) {
        std::memset(out + got * 2, 0, (frames - got) * 4);
        underruns.fetch_add(1, std::memory_order_relaxed);
    }
}

int PortAudioOutput::callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                              unsigned long flags,
                              void* self) {
    auto* me = static_cast<PortAudioOutput*>(self);
    // The device itself ran dry before this block (the host restarted it): a gap was heard.
    if ((flags & paOutputUnderflow) != 0)
        me->underruns_.fetch_add(1, std::memory_order_relaxed);
    render(me->ring_, static_cast<std::int16_t*>(output), frames, me->underruns_);
    // The stream keeps running even on an empty ring, playing silence until the decoding thread
    // stops it.
    return paContinue;
}

void PortAudioOutput::streamFinished(void* self) {
    static_cast<PortAudioOutput*>(self)->finished_.store(true, std::memory_order_release);
}

bool PortAudioOutput::failed(std::string& why) {
    // A stream this side started that is no longer running has stopped by itself: the device went away.
    if (failure_.empty() && started_ && finished_.load(std::memory_order_acquire))
        failure_ = "el dispositivo de sonido dejó de reproducir";
    if (failure_.empty())
        return false;
    why = "Se perdió el dispositivo de sonido: " + failure_;
    return true;
}

bool PortAudioOutput::begin(int rate, std::string& error) {
    // The open stream is kept, and discard aborts it and empties the ring. A recorded failure
    // always forces a reopen.
    if (stream_ != nullptr && rate == rate_ && failure_.empty()) {
        discard();
        paused_ = false;
        return true;
    }
    closeStream();
    if (!session_.ok()) {
        error = "No se puede iniciar el sistema de sonido";
        return false;
    }
    const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    PaStreamParameters parameters {};
    parameters.device = device_;
    parameters.channelCount = 2;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info != nullptr ? info->defaultLowOutputLatency : 0.02;
    PaStream* stream = nullptr;
    // Buffers of 256 frames; paClipOff because the samples are already 16-bit.
    const PaError result = Pa_OpenStream(&stream, nullptr, &parameters, rate, 256, paClipOff,
                                         &PortAudioOutput::callback, this);
    if (result != paNoError) {
        error = "No se puede abrir el dispositivo de sonido: " + openFailure(result, rate);
        return false;
    }
    Pa_SetStreamFinishedCallback(stream, &PortAudioOutput::streamFinished);
    stream_ = stream;
    rate_ = rate;
    failure_.clear();
    ring_.clear();
    ring_.setLimit(std::max<std::size_t>(512, static_cast<std::size_t>(rate * kRingSeconds)));
    // The stream stays stopped until write fills the ring.
    started_ = false;
    paused_ = false;
    return true;
}

void PortAudioOutput::startStream() {
    // A write while paused never starts the stream, and after a failure it is not retried until
    // begin reopens.
    if (stream_ == nullptr || started_ || paused_ || !failure_.empty())
        return;
    const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
    finished_.store(false, std::memory_order_release);
    const PaError result = Pa_StartStream(static_cast<PaStream*>(stream_));
    // On failure the text lands in failure_, where failed reports it on its next call.
    started_ = result == paNoError;
    if (!started_)
        failure_ = openFailure(result, rate_);
}

std::size_t PortAudioOutput::write(const std::int16_t* frames, std::size_t count) {
    if (stream_ == nullptr)
        return 0;
    const std::size_t taken = ring_.write(frames, count);
    // Start once the ring is full, so the first block does not underrun.
    if (taken < count || ring_.writable() == 0)
        startStream();
    return taken;
}

void PortAudioOutput::pause() {
    if (stream_ != nullptr && started_) {
        const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
        // Pa_StopStream lets queued buffers play out, while discard's Pa_AbortStream drops them.
        Pa_StopStream(static_cast<PaStream*>(stream_));
    }
    started_ = false;
    paused_ = true;
}

void PortAudioOutput::resume() {
    paused_ = false;
    startStream();
}

void PortAudioOutput::discard() {
    if (stream_ != nullptr && started_) {
        const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
        Pa_AbortStream(static_cast<PaStream*>(stream_));
    }
    started_ = false;
    ring_.clear();
}

void PortAudioOutput::end() {
    // At the end of a stream the decoding thread has already waited for the ring to empty.
    if (stream_ != nullptr && started_) {
        const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
        Pa_StopStream(static_cast<PaStream*>(stream_));
    }
    started_ = false;
}

// Abort before close so nothing queued plays out while the stream is being torn down.
void PortAudioOutput::closeStream() {
    if (stream_ != nullptr) {
        const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
        Pa_AbortStream(static_cast<PaStream*>(stream_));
        Pa_CloseStream(static_cast<PaStream*>(stream_));
        stream_ = nullptr;
    }
    started_ = false;
}
