/*
 * Checks TempoAnalysis on generated drum patterns and on sound with no beat. analyse folds
 * interleaved 16-bit stereo into mono floats, feeds them in one add call and reads result(). The
 * tests then compare tempo, beat period and first beat with the pattern's, and expect known() to
 * be false where there is no beat.
 */
#include "engine/TempoAnalysis.h"
#include "support/DrumPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

BeatGrid analyse(const std::vector<std::int16_t>& stereo) {
    TempoAnalysis analysis(kPatternRate);
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = (static_cast<float>(stereo[2 * i]) + static_cast<float>(stereo[2 * i + 1])) / 65536.0f;
    analysis.add(mono.data(), mono.size());
    return analysis.result();
}

// Each tempo within half a BPM, never its half or double, and the grid on the first kick.
TEST(TempoAnalysisTest, DrumPatternsAtDanceTempos) {
    for (double bpm : {87.0, 120.0, 126.0, 140.0, 174.0}) {
        SCOPED_TRACE(bpm);
        const BeatGrid grid = analyse(drumPattern(bpm, 45.0, 0.3));
        EXPECT_NEAR(grid.bpm, bpm, 0.5);
        EXPECT_NEAR(grid.beatPeriod, 60.0 / bpm, 0.002);
        EXPECT_NEAR(grid.firstBeat, 0.3, 0.01);
        // The tempo is a multiple of 0.1: 120.0 passes, while 120.04 would fail.
        EXPECT_DOUBLE_EQ(grid.bpm, std::round(grid.bpm * 10.0) / 10.0);
    }
}

TEST(TempoAnalysisTest, NoBeatGivesNoTempo) {
    std::vector<std::int16_t> tone(static_cast<std::size_t>(kPatternRate) * 30 * 2);
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<std::int16_t>(16000 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kPatternRate));
    EXPECT_FALSE(analyse(tone).known());
    EXPECT_FALSE(analyse(whiteNoise(30.0)).known());
    // Twenty seconds of digital silence.
    EXPECT_FALSE(analyse(std::vector<std::int16_t>(static_cast<std::size_t>(kPatternRate) * 20 * 2, 0)).known());
}

} // namespace
