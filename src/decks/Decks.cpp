/*
 * Drives both decks and the shared mixing desk by wiring every deck button, slider and engine
 * signal to one handler, which takes the deck it belongs to. Transport handlers pick a row from
 * the deck's playlist and hand it to openAndPlay, which records the path, learns and sends the
 * song's gain, reapplies volume and mute, then plays. The engine reports back through PlayerState,
 * StreamDuration, InputTimecode and InputName. InputTimecode drives AutoMix: near a song's end it
 * starts the other deck through Next and fades volumes. mezclaEnCurso_ marks a crossfade under way
 * and makes Next draw songs from playlist 1.
 */
#include "decks/Decks.h"

#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "decks/DeckLayout.h"
#include "decks/DeckText.h"
#include "decks/MasterVolume.h"
#include "decks/TempoAnalyzer.h"
#include "engine/EngineControl.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistView.h"
#include "library/ReplayGainTag.h"
#include "library/TmCancion.h"
#include "library/TitleFormat.h"
#include "widgets/DJSlider.h"
#include "widgets/LcdDisplay.h"
#include "widgets/SkinButton.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cmath>

namespace {

// Property names passed to the engine's setProperty. Pitch gets the slider value plus 1000, key
// lock 0 or 1, shift a millisecond offset, and song gain the gain in hundredths.
const QByteArray kPitchProperty = "OUTPUT.DIRECTSOUND.PITCH";
const QByteArray kKeyLockProperty = "OUTPUT.DIRECTSOUND.KEYLOCK";
const QByteArray kShiftProperty = "OUTPUT.DIRECTSOUND.SHIFT";
const QByteArray kSongGainProperty = "ENGINE.SONG-GAIN";
constexpr int kTempoHeardMs = 500; // well over what a deck's sound takes from the engine to the ear
// Command numbers as they arrive in engineError's command argument; EngineError branches on these
// two only.
constexpr int kOpenInputCommand = 8;
constexpr int kPlayCommand = 4; // its errors: the sound device cannot play (lost, or would not start)
// Compared with the status text to tell this notice from anything the deck said meanwhile, so it
// must match what soundDropped sets exactly.
const QString kSoundDropped = QStringLiteral("Corte de sonido");
constexpr int kSoundDroppedMs = 1000;

// repaint draws the label at once instead of at the next event-loop pass, so "Abriendo..." is
// visible while the rest of Play runs.
void setStatus(TDJPlayer& d, const QString& text) {
    d.lEstado->setText(text);
    d.lEstado->repaint();
}

} // namespace

// Links each deck to the other through OtroPlayer, which Stop, Sync, alignBeats and autoMix rely
// on.
Decks::Decks(TDJPlayer& deck1, TDJPlayer& deck2, MixerControls mixer, DeckHooks hooks, QObject* parent)
    : QObject(parent), decks_{&deck1, &deck2}, mixer_(mixer), hooks_(std::move(hooks)) {
    deck1.OtroPlayer = &deck2;
    deck2.OtroPlayer = &deck1;
    for (TDJPlayer* d : decks_) {
        // lista starts as the deck's own list; Next may point it at playlist 1 for the length of
        // one call.
        d->lista = d->lvLista->playlistModel();
        connectDeck(*d);
    }
    connect(mixer_.sMix, &DJSlider::valueChanged, this, guardedSlot([this] { MixChange(); }));
    connect(mixer_.sMix, &DJSlider::rightButtonReleased, this,
            guardedSlot([this] { SliderRightRelease(mixer_.sMix); }));
    connect(mixer_.sbMixC, &SkinButton::clicked, this, guardedSlot([this] { MixCentre(); }));
    connect(mixer_.sbAutoMix, &SkinButton::clicked, this, guardedSlot([this] { AutoMixClick(); }));
    connect(mixer_.sMasterVol, &DJSlider::valueChanged, this, guardedSlot([this] { MasterVolumeChange(); }));
}

void Decks::connectDeck(TDJPlayer& d) {
    TDJPlayer* p = &d;
    // Transport
    // A song the user starts begins a new count of songs that could not be opened.
    auto userPlay = [this, p] {
        p->failedOpens = 0;
        Play(*p);
    };
    connect(d.sbPlay, &SkinButton::clicked, this, guardedSlot(userPlay));
    connect(d.lvLista, &PlaylistView::playRequested, this, guardedSlot(userPlay));
    connect(d.sbPausa, &SkinButton::clicked, this, guardedSlot([this, p] { Pause(*p); }));
    connect(d.sbStop, &SkinButton::clicked, this, guardedSlot([this, p] { Stop(*p); }));
    // Rewind and FF step five units on the position slider's 0-100 scale. Seek clamps the result,
    // so 97 + 5 seeks to 100.
    connect(d.sbRewind, &SkinButton::clicked, this, guardedSlot([this, p] { Seek(*p, p->sPos->value() - 5); }));
    connect(d.sbFF, &SkinButton::clicked, this, guardedSlot([this, p] { Seek(*p, p->sPos->value() + 5); }));
    connect(d.sbPrior, &SkinButton::clicked, this, guardedSlot([this, p] { Previous(*p); }));
    connect(d.sbNext, &SkinButton::clicked, this, guardedSlot([this, p] { Next(*p); }));
    // The position reaches the engine only when the drag ends, as a fraction of 100 like Seek;
    // InputPosition leaves the slider alone meanwhile.
    connect(d.sPos, &DJSlider::dragFinished, this, guardedSlot([this, p] { p->xp->seek(p->sPos->value(), 100); }));
    // Mixing desk
    connect(d.sPitch, &DJSlider::valueChanged, this, guardedSlot([this, p] { PitchChange(*p); }));
    connect(d.sPitch, &DJSlider::rightButtonReleased, this, guardedSlot([this, p] { SliderRightRelease(p->sPitch); }));
    connect(d.sbPitchC, &SkinButton::clicked, this, guardedSlot([this, p] { PitchReset(*p); }));
    connect(d.sbKey, &SkinButton::toggled, this, guardedSlot([this, p] { KeyLockClick(*p); }));
    connect(d.sbSync, &SkinButton::clicked, this, guardedSlot([this, p] { Sync(*p); }));
    connect(d.sVol, &DJSlider::valueChanged, this, guardedSlot([this, p] { VolumeChange(*p); }));
    connect(d.sVol, &DJSlider::rightButtonReleased, this, guardedSlot([this, p] { SliderRightRelease(p->sVol); }));
    connect(d.sbMute, &SkinButton::clicked, this, guardedSlot([this, p] { MuteClick(*p); }));
    // Engine events
    EngineControl* xp = d.xp;
    connect(xp, &EngineControl::playerState, this, guardedSlot([this, p](int s) { PlayerState(*p, s); }));
    connect(xp, &EngineControl::streamDuration, this, guardedSlot([this, p](int s) { StreamDuration(*p, s); }));
    connect(xp, &EngineControl::inputPosition, this,
            guardedSlot([this, p](int offset, int range) { InputPosition(*p, offset, range); }));
    connect(xp, &EngineControl::inputTimecode, this,
            guardedSlot([this, p](int h, int m, int s, int f) { InputTimecode(*p, h, m, s, f); }));
    connect(xp, &EngineControl::inputName, this, guardedSlot([this, p](const QString& n) { InputName(*p, n); }));
    connect(xp, &EngineControl::engineError, this,
            guardedSlot([this, p](int c, int code, const QString& t) { EngineError(*p, c, code, t); }));
    connect(xp, &EngineControl::soundDropped, this, guardedSlot([this, p] { soundDropped(*p); }));
}

// Each deck's timer is created on its first drop and reused. Starting it again while it runs
// restarts the second, so repeated drop-outs keep the notice up until a second after the last one.
void Decks::soundDropped(TDJPlayer& d) {
    const std::size_t i = &d == decks_[0] ? 0 : 1;
    if (dropTimers_[i] == nullptr) {
        dropTimers_[i] = new QTimer(this);
        dropTimers_[i]->setSingleShot(true);
        connect(dropTimers_[i], &QTimer::timeout, this, [this, i] {
            // Whatever the deck said meanwhile stays; only the notice itself goes.
            if (decks_[i]->lEstado->text() == kSoundDropped)
                setStatus(*decks_[i], beforeDrop_[i]);
        });
    }
    // Only a text other than the notice is saved, so a second drop while the notice shows keeps
    // the text from before the first drop.
    if (d.lEstado->text() != kSoundDropped)
        beforeDrop_[i] = d.lEstado->text();
    setStatus(d, kSoundDropped);
    dropTimers_[i]->start(kSoundDroppedMs);
}

// Linear search over each deck's engine and controls. Any other sender, mixer controls included,
// gives nullptr.
TDJPlayer* Decks::deckOf(const QObject* sender) {
    for (TDJPlayer* d : decks_) {
        const QObject* owned[] = {d->xp,      d->lvLista, d->sbPlay,  d->sbPausa, d->sbStop, d->sbRewind,
                                  d->sbFF,    d->sbPrior, d->sbNext,  d->sPos,    d->sPitch, d->sVol,
                                  d->sbMute,  d->sbPitchC, d->sbKey,   d->sbSync};
        for (const QObject* o : owned)
            if (o == sender)
                return d;
    }
    return nullptr;
}

bool Decks::autoMixDown() const { return mixer_.sbAutoMix->isChecked(); }

// With nullptr, MasterVolumeChange and MixerControlChange do nothing. Otherwise the master slider
// follows the master's level now and on each outside change.
void Decks::setMasterVolume(MasterVolume* master) {
    master_ = master;
    if (master_ == nullptr)
        return;
    connect(master_, &MasterVolume::changedOutside, this, guardedSlot([this] { MixerControlChange(); }));
    MixerControlChange();
}

void Decks::setTempoAnalyzer(TempoAnalyzer* analyzer) {
    analyzer_ = analyzer;
    if (analyzer_ != nullptr)
        connect(analyzer_, &TempoAnalyzer::tempoKnown, this, guardedSlot([this](const QString& path) { tempoKnown(path); }));
}

// Both decks are checked because both may hold the same song. A known row replaces the tempo and
// beat grid, and a measured loudness also replaces a level taken from the tag and resends the
// gain.
void Decks::tempoKnown(const QString& path) {
    for (TDJPlayer* d : decks_) {
        if (d->songPath != path)
            continue;
        if (const auto row = analyzer_->known(path)) {
            d->Bpm = row->bpm;
            d->FirstBeat = row->firstBeat;
            d->BeatPeriod = row->beatPeriod;
            if (row->measured) {
                d->level = SongLevel{row->loudness, row->truePeak};
                applyLevel(*d);
            }
        }
        showTempo(*d);
    }
}

// Order of sources: the analysis measurement, then the ReplayGain tag, else no level. The reset
// keeps the previous song's level from carrying over.
void Decks::learnLevel(TDJPlayer& d, const QString& path) {
    d.level.reset();
    if (analyzer_ != nullptr) {
        if (const auto row = analyzer_->known(path); row && row->measured)
            d.level = SongLevel{row->loudness, row->truePeak};
    }
    // The tag is a file read on this thread: it is worth it only while songs are levelled.
    if (!d.level && levellingOn()) {
        if (const auto tag = readReplayGain(path))
            d.level = SongLevel{tag->loudness(), tag->trackPeak};
    }
    applyLevel(d);
}

// An unset hook counts as off, the same as one returning false.
bool Decks::levellingOn() const { return hooks_.normalizar && hooks_.normalizar(); }

void Decks::applyLevel(TDJPlayer& d) {
    const bool on = levellingOn();
    // The target is -18.0 when no hook is given. The gain is sent in hundredths, so 3.5 is sent as
    // 350.
    const double target = hooks_.nivelObjetivo ? hooks_.nivelObjetivo() : -18.0;
    const double gain = on && d.level ? normalisingGain(*d.level, target) : 0.0;
    if (gain != d.Ganancia) { // the engine keeps the last one: with levelling off it never hears of it
        d.Ganancia = gain;
        d.xp->setProperty(kSongGainProperty, static_cast<int>(std::lround(gain * 100.0)));
    }
    // While levelling is on, a loaded song with no known level still shows "0.0 dB". With no song
    // and no level, the label is empty.
    if (on && (d.level || !d.songPath.isEmpty()))
        d.lGanancia->setText(DeckText::gain(d.Ganancia));
    else
        d.lGanancia->clear();
}

void Decks::levellingChanged() {
    for (TDJPlayer* d : decks_) {
        if (levellingOn() && !d->level && !d->songPath.isEmpty())
            learnLevel(*d, d->songPath); // its tag was not read while levelling was off
        else
            applyLevel(*d);
    }
}

// After Next has pointed a deck's lista at playlist 1, Play uses this to scroll deck 1's view
// rather than the deck's own.
PlaylistView* Decks::viewOf(PlaylistModel* list) const {
    for (TDJPlayer* d : decks_)
        if (d->lvLista->playlistModel() == list)
            return d->lvLista;
    return nullptr;
}

// ---- Transport -------------------------------------------------------------------------------------------

void Decks::Play(TDJPlayer& d) {
    // Only the selected row plays; with no selection nothing changes. A missing file returns
    // before any button changes, and whatever the deck was playing goes on.
    const int row = d.lista->selectedRow();
    if (row < 0)
        return;
    setStatus(d, QStringLiteral("Abriendo..."));
    const QString path = d.lista->filePath(row);
    if (!QFileInfo(path).isFile()) {
        setStatus(d, QStringLiteral("Archivo no encontrado"));
        return;
    }
    d.sbPausa->setChecked(false);
    d.sbPausa->setEnabled(true);
    d.sbStop->setEnabled(true);
    d.sbRewind->setEnabled(true);
    d.sbFF->setEnabled(true);
    if (PlaylistView* view = viewOf(d.lista))
        view->scrollTo(d.lista->index(row, 0), QAbstractItemView::EnsureVisible);
    restoreFadedVolume(d); // the song a fade had lowered is being replaced
    openAndPlay(d, path);
    // Set after openAndPlay. VolumeChange and MuteClick reach the engine only while this is 1.
    d.playingFlag = 1;
}

void Decks::openAndPlay(TDJPlayer& d, const QString& path) {
    d.songPath = path; // a late report on the song before no longer applies to this deck
    d.xp->openInput(path);
    learnLevel(d, path); // before play: the song's first sample already has its gain
    // The deck's level and mute go with the new stream from its first sample.
    reapplyVolumeAndMute(d);
    setStatus(d, QStringLiteral("Reproduciendo"));
    d.xp->play();
}

void Decks::PlayFromExplorer(const QString& path) {
    TDJPlayer& d = *decks_[0];
    if (!QFileInfo(path).isFile()) {
        setStatus(d, QStringLiteral("Archivo no encontrado"));
        return;
    }
    setStatus(d, QStringLiteral("Abriendo..."));
    d.sbPausa->setEnabled(true);
    d.sbStop->setEnabled(true);
    // Releasing Piloto keeps EndOfSong from moving deck 1 on to its playlist's next song.
    d.sbPiloto->setChecked(false);
    openAndPlay(d, path);
}

// Runs after the button has toggled, so checked means the user has just paused. On resume, volume
// and mute are resent because VolumeChange and MuteClick skipped the engine while playingFlag was
// 0.
void Decks::Pause(TDJPlayer& d) {
    if (d.sbPausa->isChecked()) {
        d.playingFlag = 0;
        d.xp->pause();
    } else {
        d.xp->play();
        d.playingFlag = 1;
        reapplyVolumeAndMute(d);
    }
}

void Decks::reapplyVolumeAndMute(TDJPlayer& d) {
    d.xp->setVolume(d.sVol->value());
    // Both ways: a mute released while the deck was stopped or paused has not reached the engine yet.
    if (d.sbMute->isChecked())
        d.xp->mute();
    else
        d.xp->unmute();
}

// Only the first fade step records the user's level; later steps leave it alone. fading_ is up
// during setValue so that VolumeChange, reached through valueChanged, keeps volumeBeforeFade.
void Decks::fadeVolume(TDJPlayer& d, int level) {
    if (d.volumeBeforeFade < 0)
        d.volumeBeforeFade = d.sVol->value();
    fading_ = true;
    d.sVol->setValue(level);
    fading_ = false;
}

// -1 means no fade level is pending. The field is cleared before setValue, so the restored level
// is not taken for a new one.
void Decks::restoreFadedVolume(TDJPlayer& d) {
    if (d.volumeBeforeFade < 0)
        return;
    const int level = d.volumeBeforeFade;
    d.volumeBeforeFade = -1;
    fading_ = true;
    d.sVol->setValue(level);
    fading_ = false;
}

void Decks::Stop(TDJPlayer& d) {
    d.playingFlag = 0;
    restoreFadedVolume(d);
    // A mix needs a deck playing: with both stopped, the next song must not fade.
    if (d.OtroPlayer->playingFlag == 0)
        mezclaEnCurso_ = false;
    d.xp->stop();
    // The slider is reset and disabled here; StreamDuration enables it again for the next stream.
    d.sPos->setValue(0);
    d.sPos->setEnabled(false);
    d.sbPausa->setChecked(false);
    d.sbPausa->setEnabled(false);
    d.sbStop->setEnabled(false);
    d.sbRewind->setEnabled(false);
    d.sbFF->setEnabled(false);
}

void Decks::Seek(TDJPlayer& d, int target) { d.xp->seek(std::clamp(target, 0, 100), 100); }

// Example: Duracion 200 gives a length of 200000. A request for 250000 ms is clamped to 200000,
// and seek gets the position and range in the same millisecond unit.
void Decks::SeekTo(TDJPlayer& d, qint64 milliseconds) {
    if (!d.sPos->isEnabled() || d.Duracion <= 0)
        return;
    const qint64 length = qint64(d.Duracion) * 1000;
    d.xp->seek(int(std::clamp<qint64>(milliseconds, 0, length)), int(length));
}

// Row 0, or no selection (-1), does nothing; only Next wraps around, and only with Repeat.
void Decks::Previous(TDJPlayer& d) {
    const int row = d.lista->selectedRow();
    if (d.lista->count() == 0 || row <= 0)
        return;
    d.lista->select(row - 1);
    Play(d);
}

// While a mix runs or AutoMix is down, the deck draws from playlist 1. When AutoMix is down, this
// also starts a mix.
void Decks::Next(TDJPlayer& d) {
    PlaylistModel* own = d.lista;
    PlaylistModel* first = decks_[0]->lvLista->playlistModel();
    if (mezclaEnCurso_) {
        d.lista = first;
    } else if (autoMixDown()) {
        mezclaEnCurso_ = true;
        d.lista = first;
    }
    // The deck's own playlist comes back whatever path Next takes.
    struct Restore {
        TDJPlayer& deck;
        PlaylistModel* list;
        ~Restore() { deck.lista = list; }
    } restore{d, own};

    PlaylistModel& list = *d.lista;
    if (list.count() == 0)
        return;
    // With no selection the count starts from row 0, so this Next plays row 1.
    if (list.selectedRow() < 0)
        list.select(0);
    const int former = list.selectedRow();
    list.select(-1);
    // Example with 5 rows: former 4 is the last. With Repeat off, Next stops and the selection
    // stays cleared; with Repeat on, it plays row 0.
    if (former == list.count() - 1) {
        if (!d.sbRepetir->isChecked())
            return;
        list.select(0);
    } else {
        list.select(former + 1);
    }
    Play(d);
}

// The song has ended, so any mix is over and the slider gets the user's level back. With Piloto
// and AutoMix both down the deck stops, because under AutoMix the next song is started by autoMix
// on the other deck. With Piloto alone it plays the next song, and with Repeat alone it replays
// from the start.
void Decks::EndOfSong(TDJPlayer& d) {
    d.sPos->setEnabled(false);
    d.lEstado->setText(QStringLiteral("Listo"));
    d.Cargado = false;
    mezclaEnCurso_ = false;
    restoreFadedVolume(d);
    if (d.sbPiloto->isChecked()) {
        if (autoMixDown())
            Stop(d);
        else
            Next(d);
    } else if (d.sbRepetir->isChecked()) {
        d.xp->seek(0, 100);
        d.xp->play();
    }
    // Settings are saved after a song only when the IntelliConfig hook exists and returns true and
    // a save hook exists.
    if (hooks_.intelliConfig && hooks_.intelliConfig() && hooks_.saveSettings)
        hooks_.saveSettings();
}

// ---- Mixing desk -----------------------------------------------------------------------------------------

void Decks::PitchChange(TDJPlayer& d) {
    // The engine's pitch is the slider value offset by 1000: slider -500 sends 500 and slider 120
    // sends 1120.
    d.xp->setProperty(kPitchProperty, d.sPitch->value() + 1000);
    d.lPitch->setText(DeckText::pitch(d.sPitch->value()));
    showTempo(d);
}

// Each deck's position in beats is reduced to its fraction, and the difference, folded into
// -0.5..0.5, becomes the shift. Example: the other deck is at 0.25 of a beat with factor 1 and
// this deck at 0.9, so beats = -0.65 + 1 = 0.35; with a BeatPeriod of 0.5 s that is 175 ms.
void Decks::alignBeats(TDJPlayer& d, double factor) {
    const TDJPlayer& other = *d.OtroPlayer;
    if (d.playingFlag != 1 || other.playingFlag != 1 || d.BeatPeriod <= 0.0 || other.BeatPeriod <= 0.0)
        return;
    const double here = d.xp->playedSeconds();
    const double there = other.xp->playedSeconds();
    // A negative position from either engine skips the alignment.
    if (here < 0.0 || there < 0.0)
        return;
    const auto fraction = [](double x) { return x - std::floor(x); };
    const double wanted = fraction((there - other.FirstBeat) / other.BeatPeriod * factor);
    const double now = fraction((here - d.FirstBeat) / d.BeatPeriod);
    double beats = wanted - now;
    beats -= std::round(beats); // the nearest way, at most half a beat
    const int milliseconds = static_cast<int>(std::lround(beats * d.BeatPeriod * 1000.0));
    if (milliseconds != 0)
        d.xp->setProperty(kShiftProperty, milliseconds);
}

// Example: Bpm 128 with the pitch slider at 50 shows 128 × 1050 / 1000 = 134.4 BPM.
void Decks::showTempo(TDJPlayer& d) {
    if (d.Bpm <= 0.0) {
        d.lBpm->clear();
        return;
    }
    d.lBpm->setText(DeckText::tempo(d.Bpm * (d.sPitch->value() + 1000) / 1000.0));
}

void Decks::KeyLockClick(TDJPlayer& d) { d.xp->setProperty(kKeyLockProperty, d.sbKey->isChecked() ? 1 : 0); }

// Example: the other deck is at 140 BPM with pitch 0 and this deck is at 72. 70 is nearer than 140
// or 280, so factor is 0.5 and pitch = lround(1000 × 70 / 72) = 972, which puts the slider at -28.
void Decks::Sync(TDJPlayer& d) {
    const TDJPlayer& other = *d.OtroPlayer;
    if (d.Bpm <= 0.0 || other.Bpm <= 0.0) {
        setStatus(d, QStringLiteral("SYNC: falta el BPM"));
        return;
    }
    const double target = other.Bpm * (other.sPitch->value() + 1000) / 1000.0;
    // The other deck's tempo, or its half or double, whichever asks the least of the pitch.
    double factor = 1.0;
    for (double f : {0.5, 2.0})
        if (std::abs(target * f - d.Bpm) < std::abs(target * factor - d.Bpm))
            factor = f;
    const int pitch = static_cast<int>(std::lround(1000.0 * target * factor / d.Bpm));
    // Only 0.5 to 1.5 times the song's own tempo is accepted; beyond that the pitch is left where
    // it was.
    if (pitch < 500 || pitch > 1500) {
        setStatus(d, QStringLiteral("SYNC: fuera del pitch"));
        return;
    }
    d.sPitch->setValue(pitch - 1000);
    PitchChange(d); // also when the slider was already there
    // The beats are laid together once the new tempo is heard: from then on the two decks keep their
    // distance, however long the sound takes to get through.
    TDJPlayer* p = &d;
    QTimer::singleShot(kTempoHeardMs, this, guardedSlot([this, p, factor] { alignBeats(*p, factor); }));
}

void Decks::PitchReset(TDJPlayer& d) {
    d.sPitch->setValue(0);
    d.lPitch->setText(QStringLiteral("0f"));
    // 0 stands for the stream's own speed.
    d.xp->setProperty(kPitchProperty, 0);
}

void Decks::VolumeChange(TDJPlayer& d) {
    if (!fading_)
        d.volumeBeforeFade = -1; // the user's own level stays where the user put it
    if (d.playingFlag != 1)
        return;
    d.xp->setVolume(d.sVol->value());
    if (d.sbMute->isChecked())
        d.xp->mute();
}

void Decks::MuteClick(TDJPlayer& d) {
    if (d.playingFlag != 1)
        return;
    if (d.sbMute->isChecked())
        d.xp->mute();
    else
        d.xp->unmute();
}

void Decks::MixChange() {
    const int mix = mixer_.sMix->value();
    decks_[0]->sVol->setValue(std::clamp(100 - mix, 0, 100));
    decks_[1]->sVol->setValue(std::clamp(100 + mix, 0, 100));
}

void Decks::MixCentre() {
    mixer_.sMix->setValue(0);
    decks_[0]->sVol->setValue(100);
    decks_[1]->sVol->setValue(100);
}

void Decks::AutoMixClick() {
    const bool down = autoMixDown();
    // Down: playlist 1 covers playlist 2's place and is the common source of both decks.
    coverPlaylist2(*decks_[0], *decks_[1], down);
    if (!down)
        mezclaEnCurso_ = false; // no automatic mix goes on once AutoMix is off
}

void Decks::MasterVolumeChange() {
    if (master_ != nullptr)
        master_->setLevel(mixer_.sMasterVol->value());
}

void Decks::MixerControlChange() {
    if (master_ != nullptr)
        mixer_.sMasterVol->setValue(master_->level());
}

// Only the two deck volume sliders reset to 100. Every other slider wired here, the pitch sliders
// and the crossfader, resets to 0.
void Decks::SliderRightRelease(DJSlider* slider) {
    if (slider == decks_[0]->sVol || slider == decks_[1]->sVol)
        slider->setValue(100);
    else
        slider->setValue(0);
}

// ---- Engine events ---------------------------------------------------------------------------------------

void Decks::PlayerState(TDJPlayer& d, int state) {
    // Stopped wipes what the deck knew of its song: title, time, tempo, path and level. With
    // songPath empty, a late tempoKnown for that song finds no deck.
    switch (state) {
    case EngineControl::Stopped:
        d.lEstado->setText(QStringLiteral("Listo"));
        d.lTitulo->clear();
        d.lArtista->clear();
        d.Tiempo = QStringLiteral("00:00:00:00");
        if (hooks_.timeChanged)
            hooks_.timeChanged();
        d.lDur->setText(QStringLiteral("00:00:00"));
        d.Cargado = false;
        d.songPath.clear();
        d.Bpm = 0.0;
        showTempo(d);
        // The engine keeps the gain until the next song brings its own.
        d.level.reset();
        d.lGanancia->clear();
        break;
    case EngineControl::Playing:
        d.lEstado->setText(QStringLiteral("Reproduciendo"));
        break;
    case EngineControl::Paused:
        d.lEstado->setText(QStringLiteral("Pausa"));
        break;
    case EngineControl::EndOfStream:
        EndOfSong(d);
        break;
    default:
        break;
    }
}

// A reported length means the song opened. It marks the deck loaded, which autoMix checks on the
// other deck, ends the count of failed opens, enables seeking, and resends pitch and effects to
// the new stream.
void Decks::StreamDuration(TDJPlayer& d, int seconds) {
    d.Duracion = seconds;
    d.Cargado = true;
    d.failedOpens = 0;
    d.lDur->setText(DeckText::duration(seconds));
    d.sPos->setEnabled(true);
    // The new stream takes the deck's level and mute whatever the playing flag.
    reapplyVolumeAndMute(d);
    PitchChange(d);
    if (hooks_.resendEffects)
        hooks_.resendEffects();
}

void Decks::InputPosition(TDJPlayer& d, int offset, int) {
    // While the user drags the slider, the drag wins.
    if (!d.sPos->isSliderDown())
        d.sPos->setValue(offset);
}

void Decks::InputTimecode(TDJPlayer& d, int hours, int minutes, int seconds, int fractions) {
    d.Tiempo = DeckText::timecode(hours, minutes, seconds, fractions);
    if (hooks_.timeChanged)
        hooks_.timeChanged();
    // Only whole seconds feed autoMix; the fractions reach the display text alone.
    autoMix(d, hours * 3600 + minutes * 60 + seconds);
}

// Example: lapso 20, Duracion 180. At elapsed 161, remaining is 19 < 20, so with AutoMix down and
// the other deck not loaded a mix starts and the other deck plays its next song. While the mix
// runs, each timecode sets that deck's volume to remaining × 100 / lapso: 19 gives 95 and 10 gives
// 50. Songs no longer than lapso never start a mix.
void Decks::autoMix(TDJPlayer& d, int elapsed) {
    const int lapso = hooks_.lapsoMix ? hooks_.lapsoMix() : 20;
    const int remaining = d.Duracion - elapsed;
    if (autoMixDown() && !d.OtroPlayer->Cargado) {
        if (lapso < d.Duracion && remaining < lapso && !mezclaEnCurso_) {
            mezclaEnCurso_ = true;
            Next(*d.OtroPlayer);
        }
    }
    if (mezclaEnCurso_)
        fadeVolume(d, autoMixVolume(remaining, lapso));
}

// The engine's name for the stream replaces songPath and clears the tempo. Putting the song first
// in the analyzer's queue and calling tempoKnown shows a tempo the analyzer already knows at once.
void Decks::InputName(TDJPlayer& d, const QString& name) {
    d.songPath = name;
    d.Bpm = 0.0;
    learnLevel(d, name);
    if (analyzer_ != nullptr) {
        analyzer_->analyseFirst(name);
        tempoKnown(name); // known already: shown at once
    }
    showTempo(d);
    TmCancion song;
    // If the tags cannot be read, both labels keep the text they had.
    if (LeeCancion(name, song)) {
        const QString& artist = song.Artista;
        const QString& title = song.Titulo;
        d.lArtista->setText(artist.isEmpty() ? QStringLiteral("Artista desconocido") : artist);
        // An empty tag title shows the file-name part instead.
        d.lTitulo->setText(title.isEmpty() ? fileNamePart(name) : title);
    }
    d.lArtista->setToolTip(d.lArtista->text());
    d.lTitulo->setToolTip(d.lTitulo->text());
    if (hooks_.titleChanged)
        hooks_.titleChanged(applicationTitle());
}

QString Decks::applicationTitle() const {
    QString title = QStringLiteral("Sonaro");
    if (!decks_[0]->lTitulo->text().isEmpty())
        title += QStringLiteral(" - 1:") + decks_[0]->lTitulo->text();
    if (!decks_[1]->lTitulo->text().isEmpty())
        title += QStringLiteral(" - 2:") + decks_[1]->lTitulo->text();
    return title;
}

void Decks::EngineError(TDJPlayer& d, int command, int code, const QString& text) {
    showEngineError(d, QStringLiteral("Error en comando %1. Codigo %2. \"%3\"").arg(command).arg(code).arg(text));
    // Only open and play failures change the deck's state; other commands are reported and nothing
    // more.
    if (command == kOpenInputCommand) {
        songCouldNotOpen(d);
    } else if (command == kPlayCommand) {
        // Nothing can be heard: the deck stops, and Play tries the device again. The next song would
        // meet the same device, so Piloto does not move on.
        Stop(d);
        PlayerState(d, EngineControl::Stopped);
    }
}

void Decks::showEngineError(TDJPlayer& d, const QString& text) {
    // The box never waits for an answer, so the set plays on; one box per deck gathers its reports.
    QPointer<QMessageBox>& box = errorBoxes_[d.deck - 1];
    // QPointer becomes null once the box is destroyed, and the next error then opens a new box.
    if (box) {
        box->setText(box->text() + QStringLiteral("\n") + text);
        return;
    }
    box = showNotice(d.lEstado->window(), MessageKind::Error, text);
}

// Example: Piloto is on and a 3-song playlist fails every time. failedOpens goes to 1, then 2,
// with Next tried each time; at 3 it resets and the set ends. StreamDuration or a user Play resets
// the count too.
void Decks::songCouldNotOpen(TDJPlayer& d) {
    Stop(d);
    PlayerState(d, EngineControl::Stopped);
    if (!d.sbPiloto->isChecked())
        return;
    // Next takes playlist 1 while a mix runs or AutoMix is down; a whole round of failures ends the set.
    const PlaylistModel& used =
        mezclaEnCurso_ || autoMixDown() ? *decks_[0]->lvLista->playlistModel() : *d.lista;
    if (++d.failedOpens >= used.count()) {
        d.failedOpens = 0;
        return;
    }
    Next(d);
}

// Copies each deck's Tiempo, set by InputTimecode and by Stopped, into its display.
void Decks::drawTimeDisplays() {
    for (TDJPlayer* d : decks_)
        d->Lcd->setText(d->Tiempo);
}
