#include "engine/PulseOutput.h"

#include "engine/SampleRounding.h"
#include "engine/ThreadPriority.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

#include <sys/time.h>

using namespace std::chrono_literals;

namespace {

// What waits in the server: longer than the host ever held the decoding thread back on an idle or a busy
// virtual machine (20-90 ms, now and then), so no such moment is heard.
constexpr double kServerQueueSeconds = 0.250;
// Where the server cannot rewrite its queue, a control is heard after the whole queue: it stays short.
constexpr double kShortQueueSeconds = 0.040;
// How often the server asks for more, and how much it needs to (re)start playing.
constexpr double kRequestSeconds = 0.005;
// A rewrite starts this long after the play point: the server's own reading of the queue runs that far ahead.
constexpr double kRewriteAfterSeconds = 0.010;
// The copy of what was written, by frame number: more than the server's queue even at 192 kHz.
constexpr std::size_t kKeptFrames = 1 << 16;
constexpr std::size_t kKeptMask = kKeptFrames - 1;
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

// The server's name, as its server information gives it ("pulseaudio", "PulseAudio (on PipeWire 1.0.5)").
std::string serverName(pa_threaded_mainloop* loop, pa_context* context) {
    struct Answer {
        std::string name;
        bool done = false;
    } answer;
    pa_threaded_mainloop_lock(loop);
    pa_operation* operation = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* to = static_cast<Answer*>(self);
            if (info != nullptr && info->server_name != nullptr)
                to->name = info->server_name;
            to->done = true;
        },
        &answer);
    if (operation != nullptr) {
        waitUntil(loop, kConnectTimeout, [&] { return answer.done ? 1 : -1; });
        if (!answer.done)
            pa_operation_cancel(operation); // the callback must not run once answer is gone
        pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(loop);
    return answer.name;
}

void disconnect(pa_threaded_mainloop* loop, pa_context* context) {
    pa_threaded_mainloop_lock(loop);
    pa_context_disconnect(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
}

std::uint32_t framesFor(int rate, double seconds) {
    return static_cast<std::uint32_t>(static_cast<double>(rate) * seconds);
}

std::uint32_t bytesFor(int rate, double seconds) {
    return framesFor(rate, seconds) * kFrameBytes;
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
    const bool rewrites = rewritesQueue(serverName(loop, context));
    return std::unique_ptr<PulseOutput>(new PulseOutput(loop, context, rewrites));
}

bool PulseOutput::rewritesQueue(const std::string& serverName) {
    if (serverName == "pulseaudio")
        return true;
    const std::string pipeWire = "on PipeWire ";
    const std::size_t at = serverName.find(pipeWire);
    if (at == std::string::npos)
        return false;
    int major = 0;
    for (std::size_t i = at + pipeWire.size(); i < serverName.size() && std::isdigit(static_cast<unsigned char>(serverName[i])); ++i)
        major = major * 10 + (serverName[i] - '0');
    return major >= 1;
}

PulseOutput::PulseOutput(pa_threaded_mainloop* loop, pa_context* context, bool rewrites)
    : loop_(loop), context_(context), rewrites_(rewrites), kept_(kKeptFrames * 2), keptLevel_(kKeptFrames, 1.0f) {
    out_.reserve(kKeptFrames * 2);
}

PulseOutput::~PulseOutput() {
    closeStream();
    disconnect(loop_, context_);
}

float PulseOutput::level() const {
    const std::atomic<float>* level = level_.load(std::memory_order_acquire);
    return level == nullptr ? 1.0f : level->load(std::memory_order_relaxed);
}

void PulseOutput::flush(bool force) {
    if (dirty_ >= written_ || (written_ < sent_ && !force))
        return;
    const std::size_t count = written_ - dirty_;
    const float target = wantedLevel_;
    // Frames the server had already start from the level they went out at, so the ramp carries on from there.
    float level = dirty_ < sent_ ? keptLevel_[dirty_ & kKeptMask] : appliedLevel_;
    out_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (level != target)
            level = std::abs(target - level) <= kLevelStep ? target
                                                           : level + (target > level ? kLevelStep : -kLevelStep);
        const std::size_t at = (dirty_ + i) & kKeptMask;
        keptLevel_[at] = level;
        const std::int16_t left = kept_[2 * at];
        const std::int16_t right = kept_[2 * at + 1];
        out_[2 * i] = level == 1.0f ? left : roundToSample(static_cast<float>(left) * level);
        out_[2 * i + 1] = level == 1.0f ? right : roundToSample(static_cast<float>(right) * level);
    }
    const auto offset = -static_cast<std::int64_t>((sent_ - dirty_) * kFrameBytes);
    if (pa_stream_write(stream_, out_.data(), count * kFrameBytes, nullptr, offset, PA_SEEK_RELATIVE) < 0)
        return;
    appliedLevel_ = level;
    sent_ = dirty_ = written_;
    ranDry_.store(false, std::memory_order_release);
}

std::uint64_t PulseOutput::playedLocked() const {
    if (stream_ == nullptr)
        return heard_;
    // What the server holds (its queue and what its sink has taken but not yet played) ends at the server's
    // write position, which is ours.
    const std::uint64_t end = sent_;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->write_index_corrupt != 0 || timing->read_index_corrupt != 0) {
        askTiming();
        return std::min(heard_, end);
    }
    // The server's last timing, carried on by the clock while it plays. The client library keeps its write
    // index up to date with every write since.
    double queued = static_cast<double>(timing->write_index - timing->read_index) / kFrameBytes +
                    static_cast<double>(timing->sink_usec) * rate_ / 1e6;
    if (timing->playing != 0) {
        timeval now{};
        gettimeofday(&now, nullptr);
        const auto since = static_cast<double>(pa_timeval_diff(&now, &timing->timestamp));
        queued -= std::max(0.0, since) * rate_ / 1e6;
    } else if (started_) {
        askTiming(); // the server has not said yet that it plays: ask again until it does
    }
    if (ranDry_.load(std::memory_order_acquire))
        queued = 0.0; // the server played all it had
    const auto ahead = static_cast<std::uint64_t>(std::max(0.0, queued));
    heard_ = std::max(heard_, end > ahead ? end - ahead : 0);
    return std::min(heard_, end);
}

void PulseOutput::askTiming() const {
    if (timingAsked_)
        return;
    if (pa_operation* operation =
            pa_stream_update_timing_info(stream_, &PulseOutput::timingCame, const_cast<PulseOutput*>(this))) {
        timingAsked_ = true;
        pa_operation_unref(operation);
    }
}

void PulseOutput::timingCame(pa_stream*, int, void* self) {
    static_cast<PulseOutput*>(self)->timingAsked_ = false;
}

std::uint64_t PulseOutput::played() const {
    pa_threaded_mainloop_lock(loop_);
    const std::uint64_t played = playedLocked();
    pa_threaded_mainloop_unlock(loop_);
    return played;
}

std::uint64_t PulseOutput::rewindFloor() {
    if (!rewrites_)
        return written_;
    pa_threaded_mainloop_lock(loop_);
    const std::uint64_t floor = firstReplaceable();
    pa_threaded_mainloop_unlock(loop_);
    return floor;
}

std::uint64_t PulseOutput::firstReplaceable() const {
    std::uint64_t from = std::max(floor_, playedLocked() + framesFor(rate_, kRewriteAfterSeconds));
    if (sent_ > kKeptFrames)
        from = std::max(from, sent_ - kKeptFrames);
    return std::min(from, written_);
}

void PulseOutput::rewind(std::uint64_t frame) {
    if (!rewrites_)
        return;
    written_ = std::clamp(frame, floor_, written_);
    dirty_ = std::min(dirty_, written_);
}

void PulseOutput::lastWritten() {
    lastWritten_.store(true, std::memory_order_release);
    if (stream_ == nullptr || dirty_ >= written_)
        return;
    pa_threaded_mainloop_lock(loop_);
    flush(true); // after a rewind the song may end before the queue did: what is left goes now
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::ranDry(pa_stream*, void* self) {
    auto* me = static_cast<PulseOutput*>(self);
    me->ranDry_.store(true, std::memory_order_release);
    if (me->playing_.load(std::memory_order_acquire) && !me->lastWritten_.load(std::memory_order_acquire))
        me->underruns_.fetch_add(1, std::memory_order_relaxed);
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
    attributes.tlength = bytesFor(rate, rewrites_ ? kServerQueueSeconds : kShortQueueSeconds);
    attributes.prebuf = bytesFor(rate, kRequestSeconds);
    attributes.minreq = bytesFor(rate, kRequestSeconds);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The queue's length is the whole latency (the server sets the sink's own part). The play point comes
    // from the server's timing, which the client library asks for now and then by itself.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    pa_threaded_mainloop_lock(loop_);
    bool ready = false;
    const bool answering = pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (answering && pa_sample_spec_valid(&spec) != 0) {
        stream_ = pa_stream_new(context_, "Sonaro", &spec, nullptr);
        if (stream_ != nullptr) {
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
    lastWritten_.store(false, std::memory_order_release);
    rate_ = rate;
    written_ = sent_ = dirty_ = floor_ = 0;
    heard_ = 0;
    appliedLevel_ = wantedLevel_ = level();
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
    cork(false);
    playing_.store(true, std::memory_order_release);
    started_ = true;
}

std::size_t PulseOutput::write(const std::int16_t* frames, std::size_t count) {
    if (stream_ == nullptr)
        return 0;
    pa_threaded_mainloop_lock(loop_);
    // The level moved since the queue was written: what is still ahead of the play point goes again.
    if (const float target = level(); target != wantedLevel_) {
        wantedLevel_ = target;
        if (rewrites_)
            dirty_ = std::min(dirty_, firstReplaceable());
    }
    const std::size_t writable = pa_stream_writable_size(stream_);
    const std::size_t room = (writable == static_cast<std::size_t>(-1) ? 0 : writable / kFrameBytes) +
                             static_cast<std::size_t>(sent_ > written_ ? sent_ - written_ : 0);
    const std::size_t taken = std::min({count, room, kKeptFrames / 2});
    for (std::size_t i = 0; i < taken; ++i) {
        const std::size_t at = (written_ + i) & kKeptMask;
        kept_[2 * at] = frames[2 * i];
        kept_[2 * at + 1] = frames[2 * i + 1];
    }
    written_ += taken;
    flush(false);
    // Playing starts once the queue is full, so the server has the whole queue in hand from the start.
    if (!started_ && (taken < count || taken == room))
        start();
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
    if (stream_ == nullptr || started_)
        return;
    pa_threaded_mainloop_lock(loop_);
    start();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::discard() {
    playing_.store(false, std::memory_order_release);
    lastWritten_.store(false, std::memory_order_release);
    if (stream_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        cork(true);
        if (pa_operation* operation = pa_stream_flush(stream_, nullptr, nullptr))
            pa_operation_unref(operation);
        pa_threaded_mainloop_unlock(loop_);
    }
    // What follows starts afresh at the level, right after what was written; nothing before it is rewritten.
    sent_ = dirty_ = floor_ = written_;
    appliedLevel_ = wantedLevel_ = level();
    started_ = false;
}

void PulseOutput::end() {
    // The server plays out its queue by itself, and running dry after the last frame is no underrun.
    playing_.store(false, std::memory_order_release);
    started_ = false;
}

void PulseOutput::closeStream() {
    playing_.store(false, std::memory_order_release);
    if (stream_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        timingAsked_ = false; // the next stream asks afresh (an old answer still on its way only clears it)
        pa_threaded_mainloop_unlock(loop_);
    }
    started_ = false;
}
