#include "dsp/EffectsFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

std::int16_t clamp16(int value) noexcept {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// value × gain, truncated towards zero; a gain of exactly −1 on −32768 saturates.
std::int16_t scale16(std::int16_t value, float gain) noexcept {
    const float product = static_cast<float>(value) * gain;
    return clamp16(static_cast<int>(product)); // the conversion itself truncates towards zero
}

} // namespace

EffectsFilter::EffectsFilter(int deck) : deck_(deck == 2 ? 2 : 1) {}

int EffectsFilter::describe(ModuleInfo& info, unsigned flags) {
    if (flags & 1u) {
        info.first = 0;
        info.name = name();
        info.description = "Modulo de efectos básicos";
    }
    return 0;
}

int EffectsFilter::createInstance(std::unique_ptr<FilterInstance>& out) {
    out = std::make_unique<FilterInstance>();
    out->deck = deck_;
    return 0;
}

int EffectsFilter::destroyInstance(std::unique_ptr<FilterInstance> instance) {
    instance.reset();
    return 0;
}

int EffectsFilter::command(int code, const void* pointer) {
    const int first = commandCode(deck_, Rotation);
    if (code < first || code >= first + kEffectCount)
        return -1;
    const int effect = code - first;
    if (pointer) {
        // The reset flag is published before the switch, so a buffer that sees the switch on sees the reset.
        resetPending_[effect].store(true, std::memory_order_release);
        on_[effect].store(true, std::memory_order_release);
    } else {
        on_[effect].store(false, std::memory_order_release);
    }
    return 0;
}

void EffectsFilter::process(FilterInstance&, std::int16_t* frames, std::size_t frameCount) noexcept {
    processFrames(frames, frameCount);
}

std::size_t EffectsFilter::stateSize(const FilterInstance&) const {
    return sizeof(State);
}

void EffectsFilter::saveState(const FilterInstance&, void* to) const noexcept {
    std::memcpy(to, &state_, sizeof(State));
}

void EffectsFilter::loadState(FilterInstance&, const void* from) noexcept {
    std::memcpy(&state_, from, sizeof(State));
}

void EffectsFilter::processFrames(std::int16_t* frames, std::size_t frameCount) noexcept {
    // The switches are taken once per buffer; a change applies from the next buffer.
    bool on[kEffectCount];
    for (int e = 0; e < kEffectCount; ++e) {
        on[e] = on_[e].load(std::memory_order_acquire);
        if (resetPending_[e].exchange(false, std::memory_order_acq_rel))
            resetEffect(e);
    }
    if (on[Rotation])
        rotate(frames, frameCount);
    if (on[Echo])
        echo(frames, frameCount);
    if (on[Flanger])
        flange(frames, frameCount);
    if (on[VoiceRemoval])
        removeVoice(frames, frameCount);
}

void EffectsFilter::resetEffect(int effect) noexcept {
    switch (effect) {
    case Rotation:
        state_.phase = kStartPhase;
        break;
    case Echo:
        state_.echoLine.fill(0);
        state_.echoPos = 0;
        break;
    case Flanger:
        state_.flangerLine.fill(0);
        state_.flangerPos = 0;
        state_.flangerOffset = kFlangerStartOffset;
        state_.flangerStep = kFlangerStartStep;
        break;
    default:
        break;
    }
}

void EffectsFilter::rotate(std::int16_t* frames, std::size_t frameCount) noexcept {
    // The phase moves 1e-5 rad a frame, so the gains are nearly straight over a short run: sine and cosine
    // are taken at both ends of each run of kRun frames and drawn straight between (the bend is a thousand
    // times smaller than float rounding). A run in which the phase wraps takes them frame by frame.
    constexpr std::size_t kRun = 32;
    float phase = state_.phase;
    std::size_t i = 0;
    while (i < frameCount) {
        const std::size_t n = std::min(kRun, frameCount - i);
        float phases[kRun + 1] = {};
        phases[0] = phase;
        bool wraps = false;
        for (std::size_t k = 0; k < n; ++k) {
            float next = phases[k] + kPhaseStep;
            // Kept within one turn: a float that grows for minutes loses the step to rounding and the sweep stops.
            if (next >= kPi) {
                next -= kTwoPi;
                wraps = true;
            }
            phases[k + 1] = next;
        }
        std::int16_t* f = frames + 2 * i;
        if (wraps) {
            for (std::size_t k = 0; k < n; ++k) {
                f[2 * k + 1] = scale16(f[2 * k + 1], std::cos(phases[k]));
                f[2 * k] = scale16(f[2 * k], std::sin(phases[k]));
            }
        } else {
            const float sin0 = std::sin(phases[0]);
            const float cos0 = std::cos(phases[0]);
            const float sinStep = (std::sin(phases[n]) - sin0) / static_cast<float>(n);
            const float cosStep = (std::cos(phases[n]) - cos0) / static_cast<float>(n);
            for (std::size_t k = 0; k < n; ++k) {
                // Exact at the run's first frame; the steps follow the float phase within rounding.
                f[2 * k + 1] = scale16(f[2 * k + 1], cos0 + cosStep * static_cast<float>(k));
                f[2 * k] = scale16(f[2 * k], sin0 + sinStep * static_cast<float>(k));
            }
        }
        phase = phases[n];
        i += n;
    }
    state_.phase = phase;
}

void EffectsFilter::echo(std::int16_t* frames, std::size_t frameCount) noexcept {
    int pos = state_.echoPos;
    for (std::size_t i = 0; i < frameCount; ++i) {
        std::int16_t* f = frames + 2 * i;
        std::int16_t* stored = state_.echoLine.data() + 2 * pos;
        const int left = f[0];
        const int right = f[1];
        const int outLeft = left + stored[1] / 2;
        const int outRight = right + stored[0] / 2;
        stored[0] = static_cast<std::int16_t>(left);
        stored[1] = static_cast<std::int16_t>(right);
        if (++pos == kEchoFrames)
            pos = 0;
        f[0] = clamp16(outLeft);
        f[1] = clamp16(outRight);
    }
    state_.echoPos = pos;
}

void EffectsFilter::flange(std::int16_t* frames, std::size_t frameCount) noexcept {
    int p = state_.flangerPos;
    float t = state_.flangerOffset;
    float step = state_.flangerStep;
    std::int16_t* line = state_.flangerLine.data();
    for (std::size_t i = 0; i < frameCount; ++i) {
        std::int16_t* f = frames + 2 * i;
        const float whole = static_cast<float>(static_cast<int>(t)); // t stays within 0..kFlangerFrames
        // whole stays within 0..kFlangerFrames and p below it: one wrap is enough, and no division.
        int d = static_cast<int>(whole) + p;
        if (d >= kFlangerFrames)
            d -= kFlangerFrames;
        const int d1 = d + 1 == kFlangerFrames ? 0 : d + 1;
        const float frac = t - whole;
        int out[2];
        for (int c = 0; c < 2; ++c) {
            const float wet = (1.0f - frac) * static_cast<float>(line[2 * d + c]) +
                              frac * static_cast<float>(line[2 * d1 + c]);
            out[c] = f[c] + static_cast<int>(wet); // truncated towards zero
            line[2 * p + c] = f[c];
        }
        f[0] = clamp16(out[0]);
        f[1] = clamp16(out[1]);
        if (++p == kFlangerFrames)
            p = 0;
        t += step;
        if (t < 0.0f || t > static_cast<float>(kFlangerFrames))
            step = -step;
    }
    state_.flangerPos = p;
    state_.flangerOffset = t;
    state_.flangerStep = step;
}

void EffectsFilter::removeVoice(std::int16_t* frames, std::size_t frameCount) noexcept {
    // Saturated like the other effects: wrapping turns loud out-of-phase passages into crackle.
    for (std::size_t i = 0; i < frameCount; ++i) {
        std::int16_t* f = frames + 2 * i;
        const int left = f[0];
        const int right = f[1];
        f[0] = clamp16(left - right);
        f[1] = clamp16(right - left);
    }
}
