/*
 * Tests EffectsFilter, a per-deck filter over interleaved 16-bit stereo frames whose effects are
 * switched by command codes that depend on its deck. A table of cases builds an input and runs it
 * through the filter in 777-frame pieces, on deck 1 and on deck 2. It then checks the samples
 * exactly, including halving, saturation and rounding. The remaining tests cover rejected codes,
 * how switching the echo off and on clears its line, the module description and instance creation,
 * and the rotation sweep after eleven minutes.
 */
#include "dsp/EffectsFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Frames = std::vector<std::int16_t>; // interleaved L, R

Frames silence(std::size_t frames) { return Frames(2 * frames, 0); }

// The generator is seeded, so each case gets the same full-range noise on every run.
Frames noise(std::size_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    Frames f(2 * frames);
    for (auto& s : f)
        s = static_cast<std::int16_t>(d(rng));
    return f;
}

// A non-null pointer switches the effect on and nullptr switches it off, and the command must
// answer 0. ASSERT_EQ here returns only from this helper.
void switchOn(EffectsFilter& filter, EffectsFilter::Effect effect, bool on = true) {
    static const int marker = 1;
    ASSERT_EQ(filter.command(EffectsFilter::commandCode(filter.deck(), effect), on ? &marker : nullptr), 0);
}

// Runs the filter over the whole buffer in engine-sized pieces, so state must carry across buffers.
void run(EffectsFilter& filter, Frames& frames, std::size_t chunk = 1024) {
    // A fresh instance is used on each call, so anything carried between calls must live in the
    // filter itself.
    FilterInstance instance;
    // The last piece is min(chunk, what is left), so 5001 frames in pieces of 777 end with a piece
    // of 339.
    for (std::size_t i = 0; i < frames.size() / 2; i += chunk)
        filter.process(instance, frames.data() + 2 * i, std::min(chunk, frames.size() / 2 - i));
}

// One table entry: the effects to switch on, a builder for the input frames, and a check given
// both the input and the filtered output.
struct Case {
    const char* name;
    std::vector<EffectsFilter::Effect> effects;
    std::function<Frames()> input;
    std::function<void(const Frames& in, const Frames& out)> check;
};

// Asserts that every frame after frame 0 is silent except frame, which must hold left and right.
// Frame 0 is skipped because it carries the input impulse.
void expectOnlyAt(const Frames& out, std::size_t frame, int left, int right) {
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const int l = i == frame ? left : 0;
        const int r = i == frame ? right : 0;
        if (i == 0)
            continue; // the loud frame itself
        ASSERT_EQ(out[2 * i], l) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], r) << "frame " << i;
    }
}

// The table is built once, on the first call, and shared by every later call.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"all switches off pass the buffer unchanged", {}, [] { return noise(5000, 1); },
         [](const Frames& in, const Frames& out) { EXPECT_EQ(in, out); }},
        {"echo returns a loud frame swapped and halved 2500 frames later", {EffectsFilter::Echo},
         [] {
             Frames f = silence(5001);
             f[0] = 30001;
             f[1] = -12001;
             return f;
         },
         [](const Frames&, const Frames& out) {
             // Frame 0 itself passes unchanged, with no echo added to it.
             EXPECT_EQ(out[0], 30001);
             EXPECT_EQ(out[1], -12001);
             // Frame 0 comes back at frame 2500 with its channels swapped and halved towards zero:
             // -12001 becomes -6000 on the left and 30001 becomes 15000 on the right.
             expectOnlyAt(out, 2500, -6000, 15000);
         }},
        {"echo halves towards zero: -3 gives -1", {EffectsFilter::Echo},
         [] {
             Frames f = silence(2600);
             // -3 halved towards zero is -1, whereas an arithmetic right shift would give -2.
             f[0] = -3;
             return f;
         },
         [](const Frames&, const Frames& out) { expectOnlyAt(out, 2500, 0, -1); }},
        {"echo saturates", {EffectsFilter::Echo},
         [] {
             // Every sample is 30000, so from frame 2500 the echo adds 15000 and the sum of 45000
             // is held at 32767.
             Frames f(2 * 2501, 30000);
             return f;
         },
         [](const Frames&, const Frames& out) {
             EXPECT_EQ(out[2 * 2499], 30000);
             EXPECT_EQ(out[2 * 2500], 32767);
             EXPECT_EQ(out[2 * 2500 + 1], 32767);
         }},
        {"flanger from an empty line adds nothing until its read point reaches written frames",
         {EffectsFilter::Flanger},
         [] {
             Frames f(2 * 400);
             for (std::size_t i = 0; i < 400; ++i) {
                 f[2 * i] = 1000;
                 f[2 * i + 1] = -2000;
             }
             return f;
         },
         [](const Frames& in, const Frames& out) {
             // The read point trails by 175 frames; interpolation looks one frame closer, so frame 174 is
             // the first to take a share (about 0.35) of frame 0.
             for (std::size_t i = 0; i < 174; ++i) {
                 ASSERT_EQ(out[2 * i], in[2 * i]) << i;
                 ASSERT_EQ(out[2 * i + 1], in[2 * i + 1]) << i;
             }
             // Frame 174 takes about 0.35 of frame 0, so the left is near 1000 + 350 and the right
             // near -2000 - 700, with a small tolerance.
             EXPECT_GE(out[2 * 174], 1340);
             EXPECT_LE(out[2 * 174], 1360);
             EXPECT_GE(out[2 * 174 + 1], -2720);
             EXPECT_LE(out[2 * 174 + 1], -2680);
             // From frame 175 on the delayed copy is added at full level.
             EXPECT_NEAR(out[2 * 200], 2000, 1);
             EXPECT_NEAR(out[2 * 200 + 1], -4000, 1);
         }},
        {"voice removal of identical channels gives silence", {EffectsFilter::VoiceRemoval},
         [] {
             // The right channel copies the left, so the difference of the two channels is zero
             // everywhere.
             Frames f = noise(3000, 2);
             for (std::size_t i = 0; i < f.size(); i += 2)
                 f[i + 1] = f[i];
             return f;
         },
         [](const Frames&, const Frames& out) { EXPECT_EQ(out, silence(3000)); }},
        {"voice removal saturates instead of wrapping", {EffectsFilter::VoiceRemoval},
         [] { return Frames{20000, -20000, -20000, 20000, 1000, 300, -32768, 32767}; },
         [](const Frames&, const Frames& out) {
             // Each side takes its own channel minus the other, held within 16 bits. 20000 -
             // (-20000) = 40000 becomes 32767, 1000 - 300 gives 700 and -700, and -32768 - 32767
             // becomes -32768.
             EXPECT_EQ(out, (Frames{32767, -32768, -32768, 32767, 700, -700, -32768, 32767}));
         }},
        {"rotation starts both channels at 0.707", {EffectsFilter::Rotation},
         [] { return Frames{10000, 10000, -20000, 32767}; },
         [](const Frames&, const Frames& out) {
             // The first frame is scaled by about 0.70711 on both sides: 10000 gives 7071, and
             // 32767 gives 23169.8, cut to 23169.
             EXPECT_EQ(out[0], 7071);
             EXPECT_EQ(out[1], 7071);
             EXPECT_EQ(out[2], -14142); // truncated towards zero
             EXPECT_EQ(out[3], 23169);
         }},
    };
    return table;
}

// Pieces of 777 frames split the echo's 2500-frame delay and the flanger's start across calls.
// Each case runs on both decks, each with that deck's own codes.
TEST(EffectsFilter, SampleExactCases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (int deck : {1, 2}) {
            EffectsFilter filter(deck);
            for (auto effect : c.effects)
                switchOn(filter, effect);
            const Frames in = c.input();
            Frames out = in;
            run(filter, out, 777);
            c.check(in, out);
        }
    }
}

// Codes outside a deck's own set answer -1 and switch nothing on. Deck 2 refuses 101 and 104,
// while 106 turns its echo on and, given nullptr, off again.
TEST(EffectsFilter, WrongCodesAnswerMinusOneAndChangeNothing) {
    static const int marker = 1;
    EffectsFilter deck1(1);
    EffectsFilter deck2(2);
    for (int code : {100, 105, 108, 109, 0, -1})
        EXPECT_EQ(deck1.command(code, &marker), -1) << code;
    for (int code : {101, 104, 109, 100})
        EXPECT_EQ(deck2.command(code, &marker), -1) << code;
    for (int e = 0; e < EffectsFilter::kEffectCount; ++e) {
        EXPECT_FALSE(deck1.isOn(EffectsFilter::Effect(e)));
        EXPECT_FALSE(deck2.isOn(EffectsFilter::Effect(e)));
    }
    EXPECT_EQ(deck2.command(106, &marker), 0);
    EXPECT_TRUE(deck2.isOn(EffectsFilter::Echo));
    EXPECT_EQ(deck2.command(106, nullptr), 0);
    EXPECT_FALSE(deck2.isOn(EffectsFilter::Echo));
}

// Echo is fed 100 loud frames, switched off and on, then fed 3000 silent frames. Any echo left in
// its line would show at frame 2500, so all-silent output proves that switching on cleared it.
TEST(EffectsFilter, EchoOffAndOnClearsItsLine) {
    EffectsFilter filter(1);
    switchOn(filter, EffectsFilter::Echo);
    Frames loud(2 * 100, 20000);
    run(filter, loud);
    switchOn(filter, EffectsFilter::Echo, false);
    switchOn(filter, EffectsFilter::Echo);
    Frames quiet = silence(3000);
    run(filter, quiet);
    EXPECT_EQ(quiet, silence(3000));

    // Off alone keeps the line: the echo resumes where it was.
    Frames again(2 * 100, 20000);
    run(filter, again);
    switchOn(filter, EffectsFilter::Echo, false);
    // One silent frame passes with the echo off, between the loud block and switching the echo on
    // again.
    Frames passed = silence(1);
    run(filter, passed);
    switchOn(filter, EffectsFilter::Echo); // resets
    Frames after = silence(2600);
    run(filter, after);
    EXPECT_EQ(after, silence(2600));
}

// describe with index 0 leaves info.first at 7, while index 1 fills info. createInstance stores
// the filter's deck in the new instance and destroyInstance takes it back, both answering 0.
TEST(EffectsFilter, DescribesAndWritesTheDeckIntoEachInstance) {
    for (int deck : {1, 2}) {
        EffectsFilter filter(deck);
        ModuleInfo info;
        info.first = 7;
        EXPECT_EQ(filter.describe(info, 0), 0);
        EXPECT_EQ(info.first, 7);
        EXPECT_EQ(filter.describe(info, 1), 0);
        EXPECT_EQ(info.first, 0);
        EXPECT_EQ(info.name, "Efectos básicos");
        EXPECT_EQ(info.description, "Modulo de efectos básicos");
        std::unique_ptr<FilterInstance> instance;
        EXPECT_EQ(filter.createInstance(instance), 0);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->deck, deck);
        EXPECT_EQ(filter.destroyInstance(std::move(instance)), 0);
    }
}

// The sweep must keep moving on a long song: a float phase that grows without bound stops near ten minutes.
TEST(EffectsFilter, RotationKeepsSweepingAfterTenMinutes) {
    EffectsFilter filter(1);
    switchOn(filter, EffectsFilter::Rotation);
    const std::size_t chunk = 8192;
    Frames buffer(2 * chunk);
    FilterInstance instance;
    // 44100 × 60 × 11 = 29,106,000 frames, eleven minutes at 44100 frames a second, passed in
    // 8192-frame chunks of constant 20000.
    const std::size_t tenMinutes = 44100ull * 60 * 11;
    for (std::size_t done = 0; done < tenMinutes; done += chunk) {
        // The buffer is refilled each time because process overwrites it in place.
        std::fill(buffer.begin(), buffer.end(), std::int16_t(20000));
        filter.process(instance, buffer.data(), chunk);
    }
    // Over the next second the left gain must move by about sin'(phase) × 0.441 rad: clearly visible.
    Frames second(2 * 44100, 20000);
    filter.process(instance, second.data(), 44100);
    int lo = 32767, hi = -32768;
    for (std::size_t i = 0; i < second.size(); i += 2) {
        lo = std::min<int>(lo, second[i]);
        hi = std::max<int>(hi, second[i]);
    }
    // A spread of more than 2000 in the left channel over that second shows the gain is still
    // moving.
    EXPECT_GT(hi - lo, 2000);
}

} // namespace
