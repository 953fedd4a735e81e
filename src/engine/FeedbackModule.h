#pragma once

#include "engine/ModuleInfo.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <cstdint>
#include <memory>

// One instance of a feedback module (its display and analysers); owned by the module's own code.
class FeedbackInstance {
public:
    virtual ~FeedbackInstance() = default;
};

// The engine settings a feedback module reads when an instance is made (control message 145), for
// example "CLIENT.MAIN-WINDOW" (a QWidget* as QVariant::fromValue), "DISPLAY.LEFT", "DISPLAY.TOP".
using FeedbackSettings = QHash<QByteArray, QVariant>;

// A feedback module: gets a copy of the audio the engine plays. The engine calls
//  - nameTest, describe, createInstance, destroyInstance and command on the window thread;
//  - feed on its decoding thread, never while destroyInstance runs for the same instance.
// feed must not wait for the window.
class FeedbackModule {
public:
    virtual ~FeedbackModule() = default;

    // 0 when name is this module's name, -1 otherwise.
    virtual int nameTest(const QByteArray& name) const = 0;
    virtual int describe(ModuleInfo& info, unsigned flags) = 0;
    // 0 on success; a negative code otherwise (out stays empty).
    virtual int createInstance(const FeedbackSettings& settings, std::unique_ptr<FeedbackInstance>& out) = 0;
    virtual int destroyInstance(std::unique_ptr<FeedbackInstance> instance) = 0;
    // A command block (control message 134): 0 for a known code, -1 otherwise.
    virtual int command(int code, const QByteArray& data) = 0;
    // channels (1 or 2) × samplesPerChannel samples, planar: channel 1's samples, then channel 2's.
    virtual int feed(FeedbackInstance* instance, int channels, int samplesPerChannel,
                     const std::int16_t* data) noexcept = 0;
};
