/*
 * Test audio outputs built on NullOutput. RecordingOutput logs, in a mutex-guarded Log, when sound
 * first arrives after arm() and the longest time its queue sat dry. UnpluggableOutput adds a
 * device that vanishes on request. TapeOutput keeps each accepted piece with the time it would be
 * heard. The predicted dry time is refreshed after each write and on resume, and reset by begin
 * and discard.
 */
#include "support/TestOutputs.h"

#include <algorithm>

void RecordingOutput::Log::arm() {
    std::lock_guard lock(mutex);
    armed = true;
    sounded = false;
}

// Tells whether a nonzero write has arrived since arm(), and when.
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

bool RecordingOutput::begin(int rate, std::string& error) {
    NullOutput::begin(rate, error);
    playing_ = true;
    dryAt_ = Clock::now();
    return true;
}

void RecordingOutput::expectDryAfterQueue(Clock::time_point now) {
    // The seconds still queued: with 48000 frames written and 24000 played at 48000 Hz, the queue
    // runs dry 0.5 s from now.
    const double queued = static_cast<double>(written() - played()) / rate();
    dryAt_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(queued));
}

std::size_t RecordingOutput::write(const std::int16_t* frames, std::size_t count) {
    if (!running())
        return 0;
    const auto now = Clock::now();
    // An equal count means the queue emptied. Time before the first write is not counted, and only
    // the longest gap is kept.
    if (playing_ && played() == written()) {
        // Ran dry: the silence lasted from when the last frame was heard until now.
        std::lock_guard lock(log_->mutex);
        if (log_->heardAnything && now - dryAt_ > log_->silence)
            log_->silence = now - dryAt_;
    }
    const std::size_t taken = NullOutput::write(frames, count);
    if (taken > 0) {
        // Two samples per frame; only the frames actually taken are checked.
        const bool sound = std::any_of(frames, frames + taken * 2, [](std::int16_t s) { return s != 0; });
        std::lock_guard lock(log_->mutex);
        log_->heardAnything = true;
        if (sound && log_->armed) {
            log_->armed = false;
            log_->sounded = true;
            log_->soundAt = now;
        }
    }
    expectDryAfterQueue(now);
    return taken;
}

void RecordingOutput::pause() {
    NullOutput::pause();
    // While paused, no dry gap is measured.
    playing_ = false;
}

void RecordingOutput::resume() {
    const bool wasRunning = running();
    NullOutput::resume();
    // Resuming a stream that is already running changes nothing.
    if (wasRunning)
        return;
    playing_ = true;
    expectDryAfterQueue(Clock::now());
}

void RecordingOutput::discard() {
    NullOutput::discard();
    dryAt_ = Clock::now();
}

void RecordingOutput::end() {
    // Between streams the device rests: no silence is counted until the next begins.
    NullOutput::end();
    playing_ = false;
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
    // Unplugs once the stream has run for unplugAfterMs. Storing -1 keeps it from happening again,
    // and a negative setting never unplugs.
    if (running() && after >= 0 && Clock::now() - begunAt_ >= std::chrono::milliseconds(after)) {
        socket_->unplugAfterMs.store(-1);
        socket_->present.store(false);
    }
    if (socket_->present.load())
        return false;
    why = "Se perdió el dispositivo de sonido: el dispositivo de sonido dejó de reproducir";
    return true;
}

bool TapeOutput::begin(int rate, std::string& error) {
    {
        std::lock_guard lock(tape_->mutex);
        tape_->rate = rate;
    }
    return NullOutput::begin(rate, error);
}

std::size_t TapeOutput::write(const std::int16_t* frames, std::size_t count) {
    const auto now = Clock::now();
    // Measured before the write, because the new piece is heard after what was already queued.
    // max(1, ...) avoids dividing by zero while rate() is 0.
    const double waiting = static_cast<double>(written() - played()) / std::max(1, rate());
    const std::size_t taken = NullOutput::write(frames, count);
    if (taken > 0) {
        std::lock_guard lock(tape_->mutex);
        tape_->pieces.push_back(Piece{now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waiting)),
                                      std::vector<std::int16_t>(frames, frames + taken * 2)});
    }
    return taken;
}
