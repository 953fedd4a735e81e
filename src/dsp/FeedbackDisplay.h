#pragma once

#include "engine/FeedbackModule.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <vector>

class DisplayWindow;

// A deck's visual feedback module ("Feedback-Display" for deck 1, "Feedback-Display2" for deck 2): each
// instance owns a display window and one analyser per channel. feed() runs on the decoding thread and hands
// the waveform and spectra over without waiting for the window; everything else runs on the window thread.
class FeedbackDisplay : public FeedbackModule {
public:
    static constexpr int kShow = 2049;
    static constexpr int kHide = 2050;
    static constexpr int kAbout = 2051;
    static constexpr int kLayers = 2052;
    static constexpr int kStartRest = 3072;
    static constexpr int kStopRest = 3073;

    explicit FeedbackDisplay(int deck);
    ~FeedbackDisplay() override;

    int deck() const { return deck_; }
    QByteArray moduleName() const;
    // The rest timer's interval: 50 ms for deck 1, 40 ms for deck 2.
    int restInterval() const { return deck_ == 2 ? 40 : 50; }
    std::uint8_t layers() const { return layers_.load(std::memory_order_relaxed); }
    // The newest instance's display (window thread), or null.
    DisplayWindow* window() const;

    int nameTest(const QByteArray& name) const override;
    int describe(ModuleInfo& info, unsigned flags) override;
    int createInstance(const FeedbackSettings& settings, std::unique_ptr<FeedbackInstance>& out) override;
    int destroyInstance(std::unique_ptr<FeedbackInstance> instance) override;
    int command(int code, const QByteArray& data) override;
    int feed(FeedbackInstance* instance, int channels, int samplesPerChannel,
             const std::int16_t* data) noexcept override;

private:
    class Instance;

    const int deck_;
    // Bit 0 spectrum, bit 1 waveform, bit 2 peaks. Written by command() on the window thread, read by
    // the display's paint. Kept across instances, so the effects window's boxes stay the truth.
    std::atomic<std::uint8_t> layers_{1};
    bool shown_ = true;               // window thread only
    bool resting_ = false;            // window thread only
    std::vector<Instance*> instances_; // window thread only
};
