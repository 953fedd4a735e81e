#pragma once

#include "decks/MixerLevelMap.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

struct _snd_mixer;
struct _snd_mixer_elem;
class QSocketNotifier;

// The master volume, 0-65535: the "Master" (or "PCM") control of the system's ALSA mixer, following changes
// made by other programs. Where the machine has no mixer, a gain applied inside the decks' engines stands in.
class MasterVolume : public QObject {
    Q_OBJECT
public:
    // softwareGain receives the level when there is no system mixer.
    explicit MasterVolume(std::function<void(int)> softwareGain, QObject* parent = nullptr);
    ~MasterVolume() override;

    bool hasSystemMixer() const { return elem_ != nullptr; }
    // Left channel's level.
    int level() const;
    // Both channels to level, mute off.
    void setLevel(int level);

Q_SIGNALS:
    // Another program changed the mixer.
    void changedOutside();

private:
    void openMixer();
    void onMixerEvent();

    std::function<void(int)> softwareGain_;
    int softwareLevel_ = 65535;
    _snd_mixer* mixer_ = nullptr;
    _snd_mixer_elem* elem_ = nullptr;
    std::optional<MixerLevelMap> map_; // the control's range, made when the control is found
    std::vector<QSocketNotifier*> notifiers_;
};
