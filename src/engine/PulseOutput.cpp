#include "engine/PulseOutput.h"

#include "engine/SampleRounding.h"
#include "engine/ThreadPriority.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What waits in the server: short enough that a slider move is heard within 50 ms with the ring in front of
// it, long enough to ride over the client thread being late by more than one request.
constexpr double kServerQueueSeconds = 0.020;
// Where the host keeps stalling the client for longer than the queue, each underrun lengthens it by a step,
// up to a length that still lets a slider move be heard within 50 ms.
constexpr double kServerQueueStep = 0.005;
constexpr double kServerQueueMostSeconds = 0.030;
// How often the server asks for more, and how much it needs to (re)start playing.
constexpr double kRequestSeconds = 0.005;
// What may wait in the ring before the server's queue once that is full. It carries the sound over the
// decoding thread waking late (on an idle virtual machine, for tens of milliseconds now and then) without
// lengthening the server's queue, which is what a level change waits behind.
constexpr double kRingSeconds = 0.020;
constexpr std::size_t kRingStorage = 1 << 13; // the ring at 192 kHz
// A level change moves by at most this much a frame (a full swing takes 256 frames): no step is heard as a click.
constexpr float kLevelStep = 1.0f / 256.0f;
constexpr auto kConnectTimeout = 500ms;
constexpr auto kStreamTimeout = 1000ms;
constexpr std::size_t kFrameBytes = 4;

// Waits, with the client lock held, until ready answers true or false, or the time is up (false).
template <typename Ready>
bool waitUntil(pa_threaded_mainloop* loop, std::chrono::milliseconds timeout, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const int answer = ready(); answer >= 0)
            return answer == 1;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(1ms);
        pa_threaded_mainloop_lock(loop);
    }
}

int contextReady(pa_context* context) {
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        return 1;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        return 0;
    default:
        return -1;
    }
}

// A running client thread with a context connected to the server; false (and nothing left over) when no
// server answers in time.
bool connect(pa_threaded_mainloop*& loop, pa_context*& context) {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr)
        return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Sonaro");
    bool ready = false;
    if (context != nullptr && pa_threaded_mainloop_start(loop) == 0) {
        pa_threaded_mainloop_lock(loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0)
            ready = waitUntil(loop, kConnectTimeout, [&] { return contextReady(context); });
        if (!ready)
            pa_context_disconnect(context);
        pa_threaded_mainloop_unlock(loop);
    }
    if (ready)
        return true;
    pa_threaded_mainloop_stop(loop);
    if (context != nullptr)
        pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    context = nullptr;
    return false;
}

void disconnect(pa_threaded_mainloop* loop, pa_context* context) {
    pa_threaded_mainloop_lock(loop);
    pa_context_disconnect(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
}

std::uint32_t bytesFor(int rate, double seconds) {
    return static_cast<std::uint32_t>(static_cast<double>(rate) * seconds) * kFrameBytes;
}

} // namespace

bool PulseOutput::serverReachable() {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    if (!connect(loop, context))
        return false;
    disconnect(loop, context);
    return true;
}

std::unique_ptr<PulseOutput> PulseOutput::create(std::string& error) {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    if (!connect(loop, context)) {
        error = "No se puede conectar con el servidor de sonido";
        return nullptr;
    }
    return std::unique_ptr<PulseOutput>(new PulseOutput(loop, context));
}

PulseOutput::PulseOutput(pa_threaded_mainloop* loop, pa_context* context)
    : loop_(loop), context_(context), ring_(kRingStorage) {}

PulseOutput::~PulseOutput() {
    closeStream();
    disconnect(loop_, context_);
}

void PulseOutput::requested(pa_stream*, std::size_t bytes, void* self) { static_cast<PulseOutput*>(self)->fill(bytes); }

void PulseOutput::fill(std::size_t bytes) {
    // Only what the ring holds goes out: the server's queue still plays while the ring catches up, and the
    // rest of this request is asked for again with the next one.
    std::size_t frames = std::min(bytes / kFrameBytes, ring_.readable());
    if (frames == 0 || stream_ == nullptr)
        return;
    void* data = nullptr;
    std::size_t size = frames * kFrameBytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr)
        return;
    frames = ring_.read(static_cast<std::int16_t*>(data), std::min(frames, size / kFrameBytes));
    applyLevel(static_cast<std::int16_t*>(data), frames);
    pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
}

float PulseOutput::level() const {
    const std::atomic<float>* level = level_.load(std::memory_order_acquire);
    return level == nullptr ? 1.0f : level->load(std::memory_order_relaxed);
}

void PulseOutput::applyLevel(std::int16_t* frames, std::size_t count) {
    const float target = level();
    if (target == 1.0f && appliedLevel_ == 1.0f)
        return;
    float level = appliedLevel_;
    for (std::size_t i = 0; i < count; ++i) {
        if (level != target)
            level = std::abs(target - level) <= kLevelStep ? target
                                                           : level + (target > level ? kLevelStep : -kLevelStep);
        frames[2 * i] = roundToSample(static_cast<float>(frames[2 * i]) * level);
        frames[2 * i + 1] = roundToSample(static_cast<float>(frames[2 * i + 1]) * level);
    }
    appliedLevel_ = level;
}

void PulseOutput::ranDry(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseOutput*>(self);
    if (!me->playing_.load(std::memory_order_acquire))
        return;
    me->underruns_.fetch_add(1, std::memory_order_relaxed);
    const pa_buffer_attr* now = pa_stream_get_buffer_attr(stream);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    if (now == nullptr || spec == nullptr)
        return;
    const auto rate = static_cast<int>(spec->rate);
    if (me->queueBytes_ + bytesFor(rate, kServerQueueStep) > bytesFor(rate, kServerQueueMostSeconds))
        return;
    me->queueBytes_ += bytesFor(rate, kServerQueueStep);
    pa_buffer_attr longer = *now;
    longer.tlength = me->queueBytes_;
    if (pa_operation* operation = pa_stream_set_buffer_attr(stream, &longer, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseOutput::streamChanged(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseOutput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        ThreadPriority::raiseForSound(); // this thread feeds the server: it must not wait behind others
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        me->lost_.store(true, std::memory_order_release);
}

bool PulseOutput::failed(std::string& why) {
    if (!lost_.load(std::memory_order_acquire))
        return false;
    why = "Se perdió el dispositivo de sonido: el servidor de sonido dejó de reproducir";
    return true;
}

bool PulseOutput::begin(int rate, std::string& error) {
    if (stream_ != nullptr && rate == rate_ && !lost_.load(std::memory_order_acquire)) {
        discard();
        paused_ = false;
        return true;
    }
    closeStream();
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesFor(rate, kServerQueueSeconds);
    queueBytes_ = attributes.tlength;
    attributes.prebuf = bytesFor(rate, kRequestSeconds);
    attributes.minreq = bytesFor(rate, kRequestSeconds);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The queue's length is the whole latency (the server sets the sink's own part); no timing updates are
    // asked for, as the position comes from what the server took.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    pa_threaded_mainloop_lock(loop_);
    bool ready = false;
    const bool answering = pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (answering && pa_sample_spec_valid(&spec) != 0) {
        stream_ = pa_stream_new(context_, "Sonaro", &spec, nullptr);
        if (stream_ != nullptr) {
            pa_stream_set_write_callback(stream_, &PulseOutput::requested, this);
            pa_stream_set_underflow_callback(stream_, &PulseOutput::ranDry, this);
            pa_stream_set_state_callback(stream_, &PulseOutput::streamChanged, this);
            if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) == 0)
                ready = waitUntil(loop_, kStreamTimeout, [&] {
                    switch (pa_stream_get_state(stream_)) {
                    case PA_STREAM_READY:
                        return 1;
                    case PA_STREAM_FAILED:
                    case PA_STREAM_TERMINATED:
                        return 0;
                    default:
                        return -1;
                    }
                });
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ready) {
        closeStream();
        error = answering ? "No se puede abrir el dispositivo de sonido: el servidor de sonido no acepta la "
                            "frecuencia de " + std::to_string(rate) + " Hz"
                          : "No se puede abrir el dispositivo de sonido: el servidor de sonido no responde";
        return false;
    }
    lost_.store(false, std::memory_order_release);
    rate_ = rate;
    ring_.clear();
    ring_.setLimit(static_cast<std::size_t>(static_cast<double>(rate) * kRingSeconds));
    pa_threaded_mainloop_lock(loop_);
    appliedLevel_ = level();
    pa_threaded_mainloop_unlock(loop_);
    started_ = false;
    paused_ = false;
    return true;
}

void PulseOutput::cork(bool corked) {
    if (pa_operation* operation = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation); // never waited for: the decoding thread goes on at once
}

void PulseOutput::start() {
    if (stream_ == nullptr || started_ || paused_)
        return;
    pa_threaded_mainloop_lock(loop_);
    fill(pa_stream_writable_size(stream_));
    cork(false);
    pa_threaded_mainloop_unlock(loop_);
    playing_.store(true, std::memory_order_release);
    started_ = true;
}

std::size_t PulseOutput::write(const std::int16_t* frames, std::size_t count) {
    if (stream_ == nullptr)
        return 0;
    const std::size_t taken = ring_.write(frames, count);
    if (!started_) {
        // Start once the ring is full, so the server's queue has something to play from the first request.
        if (taken < count || ring_.writable() == 0)
            start();
        return taken;
    }
    // The server asks only once for each part of its queue: what a request could not get because the ring
    // was short is sent from here (after an underrun the server would otherwise wait for it for ever).
    pa_threaded_mainloop_lock(loop_);
    fill(pa_stream_writable_size(stream_));
    pa_threaded_mainloop_unlock(loop_);
    return taken;
}

void PulseOutput::pause() {
    playing_.store(false, std::memory_order_release);
    if (stream_ != nullptr && started_) {
        pa_threaded_mainloop_lock(loop_);
        cork(true);
        pa_threaded_mainloop_unlock(loop_);
    }
    started_ = false;
    paused_ = true;
}

void PulseOutput::resume() {
    paused_ = false;
    start();
}

void PulseOutput::discard() {
    playing_.store(false, std::memory_order_release);
    if (stream_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        cork(true);
        if (pa_operation* operation = pa_stream_flush(stream_, nullptr, nullptr))
            pa_operation_unref(operation);
        ring_.clear(); // the client thread reads the ring only with the lock held
        appliedLevel_ = level(); // what follows starts afresh, at the level
        pa_threaded_mainloop_unlock(loop_);
    } else {
        ring_.clear();
    }
    started_ = false;
}

void PulseOutput::end() {
    // The ring is empty by now; the server plays out its queue by itself, and running dry after the last
    // frame is no underrun.
    playing_.store(false, std::memory_order_release);
    started_ = false;
}

void PulseOutput::closeStream() {
    playing_.store(false, std::memory_order_release);
    if (stream_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        pa_threaded_mainloop_unlock(loop_);
    }
    started_ = false;
}
