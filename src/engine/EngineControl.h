#pragma once

#include "engine/FeedbackModule.h"
#include "engine/FilterModule.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <memory>

// The command and event face of one decoder engine instance. Each control message is one method (its
// number is kept for tracing); commands are sent without waiting. Events arrive as signals on the window
// thread, in the order they happened. TXAPlayer is the real engine; tests use a recording stand-in.
class EngineControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~EngineControl() override = default;

    enum State { Stopped = 0, Playing = 1, Paused = 2, EndOfStream = 3 };

    virtual void openInput(const QString& path) = 0; // 8
    virtual void play() = 0;                          // 4: play or resume
    virtual void pause() = 0;                         // 5
    virtual void stop() = 0;                          // 6
    virtual void seek(int offset, int range) = 0;     // 7: offset out of range (100 from the buttons)
    virtual void mute() = 0;                          // 20
    virtual void unmute() = 0;                        // 21
    virtual void setVolume(int level) = 0;            // 57: (255, level 0-100, 255)
    // 36: "OUTPUT.DIRECTSOUND.PITCH" (thousandths, 1000 normal, 500-1500, 0 means 1000),
    // "OUTPUT.DIRECTSOUND.KEYLOCK" (1: the pitch changes the tempo only, 0: tempo and key together),
    // "OUTPUT.DIRECTSOUND.SHIFT" (milliseconds, signed: moves the playing song by that much, with a short
    // fade out and in), "OUTPUT.DIRECTSOUND.WINDOW" (accepted, unused here), "ENGINE.MASTER-GAIN" (0-65535),
    // "ENGINE.SONG-GAIN" (hundredths of a dB, -6000..2400: the song's own level before the equaliser; 0 is off).
    virtual void setProperty(const QByteArray& name, int value) = 0;
    virtual void setOutputModule(const QByteArray& module) = 0; // 27
    // 49: "/dev/dsound/N" (N-th output device, 1-based), "wav:PATH", "null:".
    virtual void setOutput(const QString& output) = 0;
    // 47, 45, 34: start-up settings; 45 with 101 decodes as fast as possible.
    virtual void setStartupSetting(int code, int value) = 0;
    virtual void addOutputFilter(std::shared_ptr<FilterModule> module, int argument) = 0; // 24
    virtual void removeOutputFilter(const QByteArray& name) = 0;                          // 25
    virtual void registerFeedbackModule(std::shared_ptr<FeedbackModule> module) = 0;       // 125
    virtual void selectFeedbackModule(const QByteArray& name, int value) = 0;              // 141
    virtual void setFeedbackProperty(const QByteArray& name, const QVariant& value) = 0;   // 145
    virtual void setFeedbackRate(int rate) = 0;                                            // 139
    virtual void startFeedback() = 0;                                                      // 129
    virtual void stopFeedback() = 0;                                                       // 130
    // 19: a command block to the output filters (code, pointer, size); the pointer is only tested for null.
    virtual void sendFilterBlock(int code, const void* pointer, int size) = 0;
    // 134: a command block to the feedback module.
    virtual void sendFeedbackBlock(int code, const QByteArray& data) = 0;
    // 65: 32 signed levels (-100..100) for the left channel, then 32 for the right.
    virtual void setEqualizer(const std::array<std::int8_t, 64>& levels) = 0;
    // Decoding-thread priority 0-4.
    virtual void setPriority(int priority) = 0;
    virtual int priority() const = 0;
    // Where in its song the deck is heard now, in seconds; negative when unknown. Any thread.
    virtual double playedSeconds() const { return -1.0; }

Q_SIGNALS:
    void playerState(int state);
    void inputName(const QString& name);
    void inputPosition(int offset, int range);
    void inputTimecode(int hours, int minutes, int seconds, int fractions);
    void streamDuration(int seconds);
    void engineError(int command, int code, const QString& text);
    // The sound device ran dry while playing: a moment of silence was heard (the engine has carried on).
    void soundDropped();
};
