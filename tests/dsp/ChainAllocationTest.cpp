// The deck chain on the decoding thread allocates nothing per block once it runs: every allocation of
// this program is counted while blocks pass, and none may happen.

#include "dsp/EffectsFilter.h"
#include "engine/AudioSource.h"
#include "engine/Equalizer.h"
#include "engine/PitchShifter.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
thread_local bool counting = false;

// Kept out of line: a debugger's breakpoint here shows who allocated.
[[gnu::noinline]] void countAllocation() { allocations.fetch_add(1); }

void* allocate(std::size_t size) {
    if (counting)
        countAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (counting)
        countAllocation();
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Every form of new and delete goes through malloc and free, so a sanitiser sees matching pairs.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

TEST(DeckChainAllocations, BlocksAfterTheFirstAllocateNothing) {
    TempFolder folder;
    const std::string song = folder.file(QStringLiteral("song.mp3")).toStdString();
    writeSamplesMp3(song, toneSamples(44100, 2, 20.0, 440.0), 44100, 2);
    int code = 0;
    std::string text;
    auto source = AudioSource::open(song, code, text);
    ASSERT_TRUE(source) << text;

    PitchShifter pitch;
    pitch.setPitch(1050);
    pitch.reset();
    Equalizer equalizer;
    equalizer.setRate(source->rate());
    std::array<std::int8_t, 64> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::int8_t>(static_cast<int>(i % 32) * 6 - 90);
    equalizer.setLevels(levels);
    equalizer.reset();
    EffectsFilter effects(1);
    static const char on = 1;
    for (int effect = 0; effect < EffectsFilter::kEffectCount; ++effect)
        effects.command(EffectsFilter::commandCode(1, static_cast<EffectsFilter::Effect>(effect)), &on);
    std::unique_ptr<FilterInstance> instance;
    effects.createInstance(instance);

    std::vector<std::int16_t> decoded(4096 * 2), pitched, out(8192 * 2);
    pitched.reserve(4096 * 4 + 256); // as the engine makes room for the lowest pitch
    // The block sizes the engine uses: 4096 frames saving as WAV, 256 playing to a device.
    auto block = [&](std::size_t frames) {
        const std::size_t got = source->read(decoded.data(), frames);
        pitch.process(decoded.data(), got, pitched);
        const std::size_t made = equalizer.process(pitched.data(), pitched.size() / 2, out.data());
        effects.process(*instance, out.data(), made);
        return got;
    };
    block(4096);
    block(256);

    counting = true;
    std::size_t frames = 0;
    for (int i = 0; i < 120; ++i) {
        if (i % 10 == 0)
            pitch.setPitch(i % 20 == 0 ? 960 : 1080); // a pitch moved while playing
        frames += block(i % 2 == 0 ? 4096 : 256);
    }
    counting = false;
    EXPECT_GT(frames, 44100u * 5);
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
