/*
 * A test double of EngineControl that logs commands instead of running them. Each overridden
 * command (all but the priority() query) appends one line to calls through record(), starting with
 * the command's number, so a test can check the exact order of messages. Some commands also keep
 * their argument in a public field (equalizer, priority_, filters, feedback, feedbackSettings) for
 * direct inspection.
 */
#pragma once

#include "engine/EngineControl.h"

#include <QStringList>
#include <vector>

// An engine stand-in that records every control message as one line of text ("8 /path", "57 50",
// "19 102 on", "65 <64 values>"), and lets a test raise engine events by emitting the signals.
class RecordingEngine : public EngineControl {
    Q_OBJECT
public:
    using EngineControl::EngineControl;

    QStringList calls;                         // every message, in order
    std::array<std::int8_t, 64> equalizer{};   // the last levels sent with 65
    // Returned by priority(); setPriority stores it before logging.
    int priority_ = 0;

    // Empties only the log; equalizer, priority_, filters and feedback keep their values.
    void clear() { calls.clear(); }
    // The messages whose text starts with prefix (for example "57 ").
    QStringList callsStartingWith(const QString& prefix) const;

    void openInput(const QString& path) override { record(QStringLiteral("8 ") + path); }
    void play() override { record(QStringLiteral("4")); }
    void pause() override { record(QStringLiteral("5")); }
    void stop() override { record(QStringLiteral("6")); }
    void seek(int offset, int range) override { record(QStringLiteral("7 %1 %2").arg(offset).arg(range)); }
    void mute() override { record(QStringLiteral("20")); }
    void unmute() override { record(QStringLiteral("21")); }
    void setVolume(int level) override { record(QStringLiteral("57 %1").arg(level)); }
    void setProperty(const QByteArray& name, int value) override {
        record(QStringLiteral("36 %1 %2").arg(QString::fromLatin1(name)).arg(value));
    }
    void setOutputModule(const QByteArray& module) override {
        record(QStringLiteral("27 ") + QString::fromLatin1(module));
    }
    void setOutput(const QString& output) override { record(QStringLiteral("49 ") + output); }
    // The line starts with code itself. setStartupSetting(57, 50) therefore logs "57 50", the same
    // line as setVolume(50).
    void setStartupSetting(int code, int value) override { record(QStringLiteral("%1 %2").arg(code).arg(value)); }
    void addOutputFilter(std::shared_ptr<FilterModule> module, int argument) override {
        // Holds a reference so the module stays alive for the test; a null module is logged with
        // an empty name.
        filters.push_back(module);
        record(QStringLiteral("24 %1 %2").arg(QString::fromUtf8(module ? module->name() : "")).arg(argument));
    }
    void removeOutputFilter(const QByteArray& name) override {
        record(QStringLiteral("25 ") + QString::fromUtf8(name));
    }
    void registerFeedbackModule(std::shared_ptr<FeedbackModule> module) override {
        // Replaces any module registered earlier.
        feedback = module;
        record(QStringLiteral("125"));
    }
    void selectFeedbackModule(const QByteArray& name, int value) override {
        record(QStringLiteral("141 %1 %2").arg(QString::fromUtf8(name)).arg(value));
    }
    void setFeedbackProperty(const QByteArray& name, const QVariant& value) override {
        // Only the name is logged; the value goes into feedbackSettings.
        feedbackSettings.insert(name, value);
        record(QStringLiteral("145 ") + QString::fromUtf8(name));
    }
    void setFeedbackRate(int rate) override { record(QStringLiteral("139 %1").arg(rate)); }
    void startFeedback() override { record(QStringLiteral("129")); }
    void stopFeedback() override { record(QStringLiteral("130")); }
    void sendFilterBlock(int code, const void* pointer, int size) override {
        // The block's contents are not logged, only whether the pointer is set and the size.
        record(QStringLiteral("19 %1 %2 %3").arg(code).arg(pointer ? QStringLiteral("on") : QStringLiteral("off")).arg(size));
    }
    void sendFeedbackBlock(int code, const QByteArray& data) override {
        // Logged as hex, so the exact bytes can be compared.
        record(QStringLiteral("134 %1 %2").arg(code).arg(QString::fromLatin1(data.toHex())));
    }
    void setEqualizer(const std::array<std::int8_t, 64>& levels) override;
    void setPriority(int p) override {
        priority_ = p;
        record(QStringLiteral("priority %1").arg(p));
    }
    int priority() const override { return priority_; }

    std::vector<std::shared_ptr<FilterModule>> filters;
    std::shared_ptr<FeedbackModule> feedback;
    FeedbackSettings feedbackSettings;

private:
    void record(const QString& line) { calls.append(line); }
};
