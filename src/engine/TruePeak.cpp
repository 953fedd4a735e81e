#include "engine/TruePeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TruePeak::TruePeak(int channels)
    : channels_(std::max(1, channels)), history_(static_cast<std::size_t>(channels_)) {
    // h[m] = sinc((m - 24) / 4) under a Hann window, m = 0..48; phase k takes h[k + 4j].
    constexpr int kLength = kPhases * kTapsPerPhase + 1;
    for (int m = 0; m < kLength; ++m) {
        const double x = (m - (kLength - 1) / 2.0) / kPhases;
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * (m + 1) / (kLength + 1)));
        taps_[static_cast<std::size_t>(m % kPhases)][static_cast<std::size_t>(m / kPhases)] =
            static_cast<float>(sinc * window);
    }
    bound_ = 0.0f;
    for (int k = 1; k < kPhases; ++k) {
        float sum = 0.0f;
        for (float h : taps_[static_cast<std::size_t>(k)])
            sum += std::abs(h);
        bound_ = std::max(bound_, sum);
    }
    for (auto& history : history_)
        history.assign(kTapsPerPhase, 0.0f);
}

void TruePeak::add(const std::int16_t* frames, std::size_t count) {
    for (int channel = 0; channel < channels_; ++channel)
        addChannel(history_[static_cast<std::size_t>(channel)], frames + channel, count);
}

void TruePeak::addChannel(std::vector<float>& x, const std::int16_t* frames, std::size_t count) {
    // x: kTapsPerPhase samples of history, then this call's samples.
    x.resize(kTapsPerPhase + count);
    float* in = x.data() + kTapsPerPhase;
    for (std::size_t i = 0; i < count; ++i)
        in[i] = static_cast<float>(frames[i * static_cast<std::size_t>(channels_)]);
    // Each output n (between samples n-6 and n-5 of x's new part) depends on x[n-12 .. n].
    const std::size_t segments = (count + kSegment - 1) / kSegment;
    segmentMax_.assign(segments + 1, 0.0f);
    segmentMax_[0] = 0.0f;
    for (int j = 0; j < kTapsPerPhase; ++j)
        segmentMax_[0] = std::max(segmentMax_[0], std::abs(x[static_cast<std::size_t>(j)]));
    for (std::size_t s = 0; s < segments; ++s) {
        float m = 0.0f;
        const std::size_t end = std::min(count, (s + 1) * kSegment);
        for (std::size_t i = s * kSegment; i < end; ++i)
            m = std::max(m, std::abs(in[i]));
        segmentMax_[s + 1] = m;
        peak_ = std::max(peak_, m); // the samples themselves (phase 0)
    }
    for (std::size_t s = 0; s < segments; ++s) {
        // The outputs of this segment reach back at most kTapsPerPhase samples: this segment and the one
        // before.
        if (std::max(segmentMax_[s], segmentMax_[s + 1]) * bound_ <= peak_)
            continue;
        const std::size_t end = std::min(count, (s + 1) * kSegment);
        for (std::size_t n = s * kSegment; n < end; ++n) {
            const float* last = in + n; // x[n], going back
            for (int k = 1; k < kPhases; ++k) {
                const auto& h = taps_[static_cast<std::size_t>(k)];
                float y = 0.0f;
                for (int j = 0; j < kTapsPerPhase; ++j)
                    y += h[static_cast<std::size_t>(j)] * last[-j];
                peak_ = std::max(peak_, std::abs(y));
            }
        }
    }
    std::copy(x.end() - kTapsPerPhase, x.end(), x.begin());
    x.resize(kTapsPerPhase);
}
