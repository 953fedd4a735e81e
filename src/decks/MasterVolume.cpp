/*
 * Drives the master level through the ALSA simple-mixer interface. openMixer opens the default
 * mixer, takes the first of Master or PCM that has a playback volume, and records its range in a
 * MixerLevelMap. It also watches the mixer's poll descriptors with socket notifiers, so
 * onMixerEvent can report outside changes. When a control was found, level and setLevel go through
 * that map; otherwise they keep a software level and hand it to the softwareGain callback. Whether
 * elem_ is null decides which path applies.
 */
#include "decks/MasterVolume.h"

#include <QSocketNotifier>
#include <alsa/asoundlib.h>
#include <vector>

MasterVolume::MasterVolume(std::function<void(int)> softwareGain, QObject* parent)
    : QObject(parent), softwareGain_(std::move(softwareGain)) {
    // openMixer runs once. A failure is silent and shows only through hasSystemMixer.
    openMixer();
}

MasterVolume::~MasterVolume() {
    // The notifiers were created without a parent, so they are deleted here, before the mixer
    // whose descriptors they watch is closed.
    for (QSocketNotifier* n : notifiers_)
        delete n;
    if (mixer_ != nullptr)
        snd_mixer_close(mixer_);
}

void MasterVolume::openMixer() {
    if (snd_mixer_open(&mixer_, 0) < 0) {
        // Every failure path leaves mixer_ and elem_ null, which sends level and setLevel to the
        // software level.
        mixer_ = nullptr;
        return;
    }
    if (snd_mixer_attach(mixer_, "default") < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0) {
        snd_mixer_close(mixer_);
        mixer_ = nullptr;
        return;
    }
    for (const char* name : {"Master", "PCM"}) {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* e = snd_mixer_find_selem(mixer_, id);
        if (e != nullptr && snd_mixer_selem_has_playback_volume(e)) {
            elem_ = e;
            break;
        }
    }
    // Neither control has a playback volume, so the mixer is closed and the software gain is used
    // instead.
    if (elem_ == nullptr) {
        snd_mixer_close(mixer_);
        mixer_ = nullptr;
        return;
    }
    long min = 0, max = 0;
    snd_mixer_selem_get_playback_volume_range(elem_, &min, &max);
    // map_ is built only here, after elem_ is set, so level and setLevel can dereference it
    // whenever elem_ is non-null.
    map_.emplace(min, max);
    // Changes by other programs arrive on the mixer's descriptors.
    const int count = snd_mixer_poll_descriptors_count(mixer_);
    // A negative descriptor count is treated as none.
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)));
    snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(fds.size()));
    for (const pollfd& fd : fds) {
        auto* n = new QSocketNotifier(fd.fd, QSocketNotifier::Read);
        connect(n, &QSocketNotifier::activated, this, &MasterVolume::onMixerEvent);
        notifiers_.push_back(n);
    }
}

void MasterVolume::onMixerEvent() {
    // Handling the events brings the mixer's element values up to date, so a later level() reads
    // the other program's setting.
    snd_mixer_handle_events(mixer_);
    Q_EMIT changedOutside();
}

int MasterVolume::level() const {
    if (elem_ == nullptr)
        return softwareLevel_;
    long value = 0;
    snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &value);
    // When the mixer still holds the value last written, toLevel returns the exact level it came
    // from, so rounding never moves the slider.
    return map_->toLevel(value);
}

void MasterVolume::setLevel(int level) {
    level = std::clamp(level, 0, 65535);
    if (elem_ == nullptr) {
        softwareLevel_ = level;
        if (softwareGain_)
            softwareGain_(level);
        return;
    }
    // This sets every channel, and toMixer records the written pair that level() reads back.
    snd_mixer_selem_set_playback_volume_all(elem_, map_->toMixer(level));
    // The switch is turned on after the volume is set, so a muted control becomes audible. A
    // control without a switch is left as it is.
    if (snd_mixer_selem_has_playback_switch(elem_))
        snd_mixer_selem_set_playback_switch_all(elem_, 1);
}
