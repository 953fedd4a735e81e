/*
 * Routes interleaved stereo 16-bit frames through one of three paths: the resampler, a plain copy,
 * or the time-stretcher. Which one is wanted depends on key lock and on whether the pitch has left
 * 1000 since the last reset. Every source frame given is also written into a ring of the last
 * kHistoryFrames frames, which primes the stretcher whenever it takes over. When the wanted path
 * differs from the one in use, each block runs through both; the leaving path's output is held
 * back until the new one has produced enough, and then the two are crossfaded by splice().
 */
#include "engine/TempoStage.h"

#include <algorithm>

namespace {

constexpr std::size_t kHistoryFrames = TempoStage::kHistoryFrames;
constexpr std::size_t kMinJoin = 64;          // frames the new path must give before it takes over
constexpr std::size_t kFade = 256;            // the crossfade, about 6 ms
// Blocks a switch may wait for kMinJoin frames; on the 16th block in a row that is still not
// ready, the switch splices with what it has.
constexpr int kMaxSwitchBlocks = 16;

} // namespace

TempoStage::TempoStage() {
    // Interleaved, so two samples per frame.
    history_.assign(kHistoryFrames * 2, 0);
    primer_.assign(kHistoryFrames * 2, 0);
    for (auto* buffer : {&block_, &leaving_, &incoming_})
        buffer->reserve(TimeStretcher::kMaxBlock * 40);
}

void TempoStage::setRate(int rate) { stretcher_.setRate(rate); }

void TempoStage::setPitch(int thousandths) {
    resampler_.setPitch(thousandths);
    stretcher_.setPitch(thousandths);
    // Only ever set here, never cleared: a key-locked deck brought back to 1000 keeps stretching
    // until setKeyLock() or reset() works the path out again.
    if (keyLock_ && resampler_.pitch() != 1000)
        stretching_ = true;
}

void TempoStage::setKeyLock(bool on) {
    keyLock_ = on;
    stretching_ = on && resampler_.pitch() != 1000;
}

TempoStage::Path TempoStage::wanted() const {
    if (!keyLock_)
        return Path::Resample;
    return stretching_ ? Path::Stretch : Path::Direct;
}

void TempoStage::reset() {
    resampler_.reset();
    stretcher_.reset();
    stretching_ = keyLock_ && resampler_.pitch() != 1000;
    // A new stream has no earlier output to fade from, so the path changes at once.
    path_ = wanted();
    switchBlocks_ = 0;
    historyAt_ = 0;
    historyFill_ = 0;
}

void TempoStage::save(State& state) const {
    resampler_.save(state.resampler);
    state.path = static_cast<int>(path_);
}

bool TempoStage::restore(const State& state, const std::int16_t* before, std::size_t count) {
    resampler_.restore(state.resampler);
    historyAt_ = 0;
    historyFill_ = 0;
    remember(before, count);
    path_ = static_cast<Path>(state.path);
    switchBlocks_ = 0;
    // The resampler's state came back whole and a plain copy needs none.
    if (path_ != Path::Stretch)
        return true;
    enter(Path::Stretch);
    return false;
}

void TempoStage::enter(Path path) {
    if (path == Path::Resample) {
        resampler_.reset();
    } else if (path == Path::Stretch) {
        // Primed with what was just heard, so that its output follows at once.
        const std::size_t first = (historyAt_ + kHistoryFrames - historyFill_) % kHistoryFrames;
        for (std::size_t i = 0; i < historyFill_; ++i) {
            const std::size_t at = (first + i) % kHistoryFrames;
            primer_[2 * i] = history_[2 * at];
            primer_[2 * i + 1] = history_[2 * at + 1];
        }
        stretcher_.primeWith(primer_.data(), historyFill_);
    }
}

void TempoStage::remember(const std::int16_t* in, std::size_t count) {
    // Only the newest kHistoryFrames can survive in the ring. For example, count 10000 skips the
    // first 1808 frames (3616 samples).
    if (count > kHistoryFrames) {
        in += (count - kHistoryFrames) * 2;
        count = kHistoryFrames;
    }
    for (std::size_t i = 0; i < count; ++i) {
        history_[2 * historyAt_] = in[2 * i];
        history_[2 * historyAt_ + 1] = in[2 * i + 1];
        historyAt_ = (historyAt_ + 1) % kHistoryFrames;
    }
    historyFill_ = std::min(kHistoryFrames, historyFill_ + count);
}

void TempoStage::run(Path path, const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    switch (path) {
    case Path::Stretch:
        stretcher_.process(in, count, out);
        break;
    case Path::Direct:
        out.assign(in, in + count * 2);
        break;
    case Path::Resample:
        resampler_.process(in, count, out);
        break;
    }
}

void TempoStage::process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out) {
    const Path next = wanted();
    if (next == path_) {
        // Settled: any switch that was under way ends here.
        switchBlocks_ = 0;
        run(path_, in, count, out);
        remember(in, count);
        return;
    }
    // Starts a switch afresh, either from a settled path or because the target changed halfway
    // through one, dropping whatever the earlier attempt had gathered.
    if (switchBlocks_ == 0 || entering_ != next) {
        entering_ = next;
        switchBlocks_ = 0;
        leaving_.clear();
        incoming_.clear();
        enter(next);
    }
    // Both paths hear the block. The leaving one is heard until the new one has given enough to fade in;
    // its last frames wait, to be faded out over the new one's first.
    run(path_, in, count, block_);
    leaving_.insert(leaving_.end(), block_.begin(), block_.end());
    run(next, in, count, block_);
    incoming_.insert(incoming_.end(), block_.begin(), block_.end());
    remember(in, count);
    const bool ready = incoming_.size() / 2 >= kMinJoin && leaving_.size() / 2 >= kMinJoin;
    if (!ready && ++switchBlocks_ < kMaxSwitchBlocks) {
        // Up to kFade frames of leaving output are held for the fade and the rest goes out now.
        // For example, 1000 held frames send 744 and keep 256.
        const std::size_t keep = std::min(leaving_.size() / 2, kFade);
        out.assign(leaving_.begin(), leaving_.end() - static_cast<std::ptrdiff_t>(keep * 2));
        leaving_.erase(leaving_.begin(), leaving_.end() - static_cast<std::ptrdiff_t>(keep * 2));
        return;
    }
    splice(out);
    path_ = next;
    switchBlocks_ = 0;
}

void TempoStage::splice(std::vector<std::int16_t>& out) {
    const std::size_t held = leaving_.size() / 2;
    // The fade is as long as both sides allow, at most kFade frames.
    const std::size_t n = std::min({held, incoming_.size() / 2, kFade});
    out.assign(leaving_.begin(), leaving_.begin() + static_cast<std::ptrdiff_t>((held - n) * 2));
    const std::int16_t* from = leaving_.data() + (held - n) * 2;
    for (std::size_t i = 0; i < n; ++i) {
        // Weights are taken at the middles of the frames, so neither end is all one path. With n =
        // 256, the first weight is 0.5/256 and the last 255.5/256.
        const float in = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        for (std::size_t c = 0; c < 2; ++c) {
            const float mixed = static_cast<float>(from[2 * i + c]) * (1.0f - in) + static_cast<float>(incoming_[2 * i + c]) * in;
            out.push_back(static_cast<std::int16_t>(std::clamp(mixed, -32768.0f, 32767.0f)));
        }
    }
    // The new path's frames after the fade follow unchanged.
    out.insert(out.end(), incoming_.begin() + static_cast<std::ptrdiff_t>(n * 2), incoming_.end());
    leaving_.clear();
    incoming_.clear();
}

void TempoStage::flush(std::vector<std::int16_t>& out) {
    switchBlocks_ = 0;
    // The copying path holds nothing back.
    if (path_ == Path::Stretch)
        stretcher_.flush(out);
    else if (path_ == Path::Resample)
        resampler_.flush(out);
    else
        out.clear();
}

// Only the stretcher delays source frames; the resampler is counted as holding none.
std::size_t TempoStage::heldFrames() const { return path_ == Path::Stretch ? stretcher_.heldFrames() : 0; }
