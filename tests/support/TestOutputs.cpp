#include "support/TestOutputs.h"

#include <algorithm>

namespace {
// What waits to be heard, as in a sound server's buffer: a stall of the machine shorter than this is not heard.
constexpr double kLeadSeconds = 0.1;
}

void RecordingOutput::Log::arm() {
    std::lock_guard lock(mutex);
    armed = true;
    sounded = false;
}

bool RecordingOutput::Log::soundSince(Clock::time_point& at) const {
    std::lock_guard lock(mutex);
    at = soundAt;
    return sounded;
}

RecordingOutput::Clock::duration RecordingOutput::Log::longestSilence() const {
    std::lock_guard lock(mutex);
    return silence;
}

void RecordingOutput::Log::clearSilence() {
    std::lock_guard lock(mutex);
    silence = {};
}

bool RecordingOutput::begin(int rate, std::string&) {
    rate_ = rate > 0 ? rate : 44100;
    clockBase_ = written_;
    clockStart_ = Clock::now();
    running_ = true;
    return true;
}

std::uint64_t RecordingOutput::played() const {
    if (!running_)
        return clockBase_;
    const double seconds = std::chrono::duration<double>(Clock::now() - clockStart_).count();
    return std::min(written_, clockBase_ + static_cast<std::uint64_t>(seconds * rate_));
}

std::size_t RecordingOutput::write(const std::int16_t* frames, std::size_t count) {
    if (!running_)
        return 0;
    const auto now = Clock::now();
    const std::uint64_t heard = played();
    if (heard == written_) {
        // Ran dry: the silence lasted from when the last frame was heard until now.
        const double playedFor = static_cast<double>(written_ - clockBase_) / rate_;
        const auto dryAt = clockStart_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(playedFor));
        {
            std::lock_guard lock(log_->mutex);
            if (log_->heardAnything && now - dryAt > log_->silence)
                log_->silence = now - dryAt;
        }
        clockBase_ = written_;
        clockStart_ = now;
    }
    const auto lead = static_cast<std::uint64_t>(rate_ * kLeadSeconds) + 1;
    const std::uint64_t room = heard + lead > written_ ? heard + lead - written_ : 0;
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(room, count));
    if (taken > 0) {
        const bool sound = std::any_of(frames, frames + taken * 2, [](std::int16_t s) { return s != 0; });
        std::lock_guard lock(log_->mutex);
        log_->heardAnything = true;
        if (sound && log_->armed) {
            log_->armed = false;
            log_->sounded = true;
            log_->soundAt = now;
        }
    }
    written_ += taken;
    return taken;
}

void RecordingOutput::pause() {
    clockBase_ = played();
    running_ = false;
}

void RecordingOutput::resume() {
    if (running_)
        return;
    clockStart_ = Clock::now();
    running_ = true;
}

void RecordingOutput::discard() {
    written_ = played();
    clockBase_ = written_;
    clockStart_ = Clock::now();
}

void RecordingOutput::end() {
    // Between streams the device rests: no silence is counted until the next begins.
    clockBase_ = played();
    written_ = clockBase_;
    running_ = false;
}

bool UnpluggableOutput::begin(int rate, std::string& error) {
    if (!socket_->present.load()) {
        error = "No se puede abrir el dispositivo de sonido: el dispositivo no está disponible";
        return false;
    }
    begunAt_ = Clock::now();
    return RecordingOutput::begin(rate, error);
}

bool UnpluggableOutput::failed(std::string& why) {
    const int after = socket_->unplugAfterMs.load();
    if (running() && after >= 0 && Clock::now() - begunAt_ >= std::chrono::milliseconds(after)) {
        socket_->unplugAfterMs.store(-1);
        socket_->present.store(false);
    }
    if (socket_->present.load())
        return false;
    why = "Se perdió el dispositivo de sonido: el dispositivo de sonido dejó de reproducir";
    return true;
}
