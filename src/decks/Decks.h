#pragma once

#include "decks/TDJPlayer.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class DJSlider;
class MasterVolume;
class TempoAnalyzer;
class QMessageBox;
class QTimer;
class SkinButton;

// What the decks need from the rest of the program.
struct DeckHooks {
    std::function<int()> lapsoMix;             // the automix lead time, 1-255 seconds
    std::function<bool()> intelliConfig;       // save all settings at the end of every song
    std::function<void()> saveSettings;        // the settings save routine
    std::function<void()> resendEffects;       // a new song: the effect switches of both decks again
    std::function<void(const QString&)> titleChanged; // the application title (and tray tool-tip)
    std::function<void()> timeChanged;         // a deck's time text changed: its display needs drawing
    std::function<bool()> normalizar;          // bring every song to the same loudness
    std::function<double()> nivelObjetivo;     // the loudness they are brought to, LUFS
};

// The mixing desk's shared controls (on the volume page).
struct MixerControls {
    DJSlider* sMix = nullptr;
    SkinButton* sbMixC = nullptr;
    DJSlider* sMasterVol = nullptr;
    SkinButton* sbAutoMix = nullptr;
};

// The two decks and every handler of the transport, the mixing desk and the deck displays. One set of
// handlers serves both decks; each finds its deck from the control or engine that called it. Window thread.
class Decks : public QObject {
    Q_OBJECT
public:
    Decks(TDJPlayer& deck1, TDJPlayer& deck2, MixerControls mixer, DeckHooks hooks, QObject* parent = nullptr);

    TDJPlayer& deck(int number) { return *decks_[number - 1]; }
    const MixerControls& mixer() const { return mixer_; }
    // An automatic crossfade is in progress.
    bool MezclaEnCurso() const { return mezclaEnCurso_; }
    void setMezclaEnCurso(bool on) { mezclaEnCurso_ = on; }
    bool autoMixDown() const;
    void setMasterVolume(MasterVolume* master);
    // Where the decks learn their songs' tempo; the loaded songs go first in its queue.
    void setTempoAnalyzer(TempoAnalyzer* analyzer);

    // The deck a control or engine belongs to, or nullptr.
    TDJPlayer* deckOf(const QObject* sender);

    // Transport
    void Play(TDJPlayer& d);
    void Pause(TDJPlayer& d); // after the Pause button has toggled
    void Stop(TDJPlayer& d);
    void Seek(TDJPlayer& d, int target);
    // To a moment of the loaded song, in milliseconds (the desktop's player controls): as a drag of the
    // position slider, only while the slider can be moved.
    void SeekTo(TDJPlayer& d, qint64 milliseconds);
    void Previous(TDJPlayer& d);
    void Next(TDJPlayer& d);
    void EndOfSong(TDJPlayer& d);
    // A song double-clicked in the explorer plays at once on deck 1, leaving its playing flag alone and its
    // autopilot released.
    void PlayFromExplorer(const QString& path);

    // Mixing desk
    void PitchChange(TDJPlayer& d);
    void PitchReset(TDJPlayer& d);
    // Key lock: the pitch changes the tempo only.
    void KeyLockClick(TDJPlayer& d);
    // This deck's effective tempo to the other deck's (its half or double where nearer), within the
    // pitch range; with both decks playing, its beats onto the other's too.
    void Sync(TDJPlayer& d);
    // The effective tempo on the deck display: the song's BPM × pitch / 1000, nothing while unknown.
    void showTempo(TDJPlayer& d);
    // The setting that levels songs or its target changed: both decks take the new gain.
    void levellingChanged();
    void VolumeChange(TDJPlayer& d);
    void MuteClick(TDJPlayer& d);
    void MixChange();
    void MixCentre();
    void AutoMixClick();
    void MasterVolumeChange();
    void MixerControlChange();
    // Right button released on a slider: volume to 100; pitch, crossfader and equaliser to 0.
    void SliderRightRelease(DJSlider* slider);

    // Engine events
    void PlayerState(TDJPlayer& d, int state);
    void StreamDuration(TDJPlayer& d, int seconds);
    void InputPosition(TDJPlayer& d, int offset, int range);
    void InputTimecode(TDJPlayer& d, int hours, int minutes, int seconds, int fractions);
    void InputName(TDJPlayer& d, const QString& name);
    void EngineError(TDJPlayer& d, int command, int code, const QString& text);

    // The application title from both decks' title labels: "Sonaro - 1:A - 2:B".
    QString applicationTitle() const;
    // Draws both decks' time displays (the time-display thread's round).
    void drawTimeDisplays();

private:
    void connectDeck(TDJPlayer& d);
    void autoMix(TDJPlayer& d, int elapsed);
    void reapplyVolumeAndMute(TDJPlayer& d);
    // Opens path on the deck with its gain, level and mute, says so, and plays it.
    void openAndPlay(TDJPlayer& d, const QString& path);
    // The automatic fade moves a volume slider; remembers where the user had it.
    void fadeVolume(TDJPlayer& d, int level);
    void restoreFadedVolume(TDJPlayer& d);
    // The engine could not open the deck's song: show the deck stopped and let the autopilot go on.
    void songCouldNotOpen(TDJPlayer& d);
    void showEngineError(TDJPlayer& d, const QString& text);
    // The deck's sound dropped out for a moment: the status line says so for a second.
    void soundDropped(TDJPlayer& d);
    void tempoKnown(const QString& path);
    // The level of the song about to play on the deck: measured if the analysis knows it, else its tag.
    void learnLevel(TDJPlayer& d, const QString& path);
    // Sends the deck's gain for its song (none while levelling is off) and shows it.
    void applyLevel(TDJPlayer& d);
    bool levellingOn() const;
    // Moves the deck so that its beats fall on the other deck's (both playing); factor is the deck's
    // beats per beat of the other.
    void alignBeats(TDJPlayer& d, double factor);
    PlaylistView* viewOf(PlaylistModel* list) const;

    std::array<TDJPlayer*, 2> decks_;
    MixerControls mixer_;
    DeckHooks hooks_;
    MasterVolume* master_ = nullptr;
    TempoAnalyzer* analyzer_ = nullptr;
    bool mezclaEnCurso_ = false;
    bool fading_ = false; // the volume slider is being moved by the automatic fade, not by the user
    std::array<QPointer<QMessageBox>, 2> errorBoxes_; // each deck's open engine-error box, if any
    std::array<QString, 2> beforeDrop_;    // each deck's status text while "Corte de sonido" shows
    std::array<QTimer*, 2> dropTimers_{};  // each deck's second of "Corte de sonido"
};
