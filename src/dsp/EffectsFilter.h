#pragma once

#include "engine/FilterModule.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The deck's effects filter ("Efectos básicos"): rotation, echo, flanger and voice removal, applied in that
// order, in place, on 16-bit interleaved stereo frames. One module serves exactly one deck: deck 1 answers
// the codes 101-104, deck 2 the codes 105-108 (rotation, echo, flanger, voice removal).
class EffectsFilter : public FilterModule {
public:
    enum Effect { Rotation = 0, Echo = 1, Flanger = 2, VoiceRemoval = 3, kEffectCount = 4 };

    static constexpr int kEchoFrames = 2500;
    static constexpr int kFlangerFrames = 350;
    static constexpr float kStartPhase = 0.78539813f; // pi/4 as a 32-bit float
    static constexpr float kPhaseStep = 0.00001f;
    static constexpr float kFlangerStartOffset = 175.0f;
    static constexpr float kFlangerStartStep = 0.002f;

    explicit EffectsFilter(int deck);

    int deck() const { return deck_; }
    // The command code that switches effect on this deck (101.. for deck 1, 105.. for deck 2).
    static int commandCode(int deck, Effect effect) { return (deck == 2 ? 105 : 101) + effect; }
    // Whether the switch is on (any thread; for display and tests).
    bool isOn(Effect effect) const { return on_[effect].load(std::memory_order_acquire); }

    const char* name() const override { return "Efectos básicos"; }
    int describe(ModuleInfo& info, unsigned flags) override;
    int createInstance(std::unique_ptr<FilterInstance>& out) override;
    int destroyInstance(std::unique_ptr<FilterInstance> instance) override;
    void process(FilterInstance& instance, std::int16_t* frames, std::size_t frameCount) noexcept override;
    int command(int code, const void* pointer) override;
    std::size_t stateSize(const FilterInstance& instance) const override;
    void saveState(const FilterInstance& instance, void* to) const noexcept override;
    void loadState(FilterInstance& instance, const void* from) noexcept override;

    // The whole chain on one buffer, without an instance (the engine's instance carries no effect state).
    void processFrames(std::int16_t* frames, std::size_t frameCount) noexcept;

private:
    void resetEffect(int effect) noexcept;
    void rotate(std::int16_t* frames, std::size_t frameCount) noexcept;
    void echo(std::int16_t* frames, std::size_t frameCount) noexcept;
    void flange(std::int16_t* frames, std::size_t frameCount) noexcept;
    static void removeVoice(std::int16_t* frames, std::size_t frameCount) noexcept;

    const int deck_;

    // Written by command() (any thread), read by process() at the start of each buffer.
    std::array<std::atomic<bool>, kEffectCount> on_{};
    // Set by command() when an effect is switched on; process() resets that effect's state and clears it,
    // so the delay lines are only ever touched by the processing thread.
    std::array<std::atomic<bool>, kEffectCount> resetPending_{};

    // Processing thread only: what the effects carry from one buffer to the next.
    struct State {
        float phase = kStartPhase;
        std::array<std::int16_t, 2 * kEchoFrames> echoLine{};
        int echoPos = 0;
        std::array<std::int16_t, 2 * kFlangerFrames> flangerLine{};
        int flangerPos = 0;
        float flangerOffset = kFlangerStartOffset;
        float flangerStep = kFlangerStartStep;
    };
    State state_;
};
