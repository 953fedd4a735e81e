#pragma once

#include <array>
#include <cstdint>

// What one fed block leaves for a deck's display: per channel, the waveform resampled to 251 signed values
// and the analyser's 64-byte spectrum.
struct DisplayFrame {
    static constexpr int kWaveValues = 251;
    static constexpr int kSpectrumBands = 64;

    std::array<std::array<std::int8_t, kWaveValues>, 2> wave{};
    std::array<std::array<std::uint8_t, kSpectrumBands>, 2> spectrum{};
};
