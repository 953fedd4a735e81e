/*
 * Drives the main window from a MIDI controller. A table maps control names to deck, mixer,
 * equalizer and effect widgets. Once start has opened the ports and chosen a mapping file, each
 * decoded message goes to the learner if one is set; otherwise every binding on its address acts
 * on its widget. The state of play, sync and latching buttons goes back as note messages, which
 * are sent only when a light changes.
 */
#include "app/MidiControls.h"

#include "app/TfMain.h"
#include "common/AtomicFile.h"
#include "decks/Decks.h"
#include "dsp/EqualizerPage.h"
#include "dsp/TfFX.h"
#include "engine/EngineControl.h"
#include "midi/MidiControlNames.h"
#include "midi/MidiPorts.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace {

// This path is used when the folder holds no mapping file, so the first save creates the file.
const QString kNewMappingName = QStringLiteral("controlador.txt");

// The mapping files of a folder, by name: "*.txt", so that a half-written temporary file is never read.
QStringList mappingFiles(const QString& folder) {
    const QDir dir(folder);
    QStringList paths;
    // The files come sorted by name, and start keeps the first one when none names a present
    // device, so the order decides which mapping that is.
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// Bad lines are only reported; start still uses the mapping parsed from the rest of the file.
void reportBadLines(const QString& path, const std::vector<MidiMappingError>& errors) {
    for (const MidiMappingError& e : errors) {
        const QString line = QStringLiteral("sonaro: %1, línea %2: %3\n").arg(path).arg(e.line).arg(e.text);
        std::fputs(line.toLocal8Bit().constData(), stderr);
    }
}

// A controller's relative value: 1-63 forward, 65-127 back (two's complement in seven bits).
int relativeSteps(int value) { return value < 64 ? value : value - 128; }

} // namespace

MidiControls::MidiControls(TfMain& main) : QObject(&main), main_(main), ports_(new MidiPorts(this)) {
    // Always through the event queue: the ports' input arrives on RtMidi's thread.
    connect(ports_, &MidiPorts::messageReceived, this, [this](const QByteArray& bytes) { received(bytes); },
            Qt::QueuedConnection);
    // Both tables are built once here, so every widget they name must already exist when this
    // object is made.
    buildControlTable();
    wireLights();
}

MidiControls::~MidiControls() = default;

// Deck controls have the deck number appended ("Vol" becomes "Vol1" and "Vol2"). Equalizer bands
// are named "EQ0" up to one less than kSliders.
void MidiControls::buildControlTable() {
    for (int n = 1; n <= 2; ++n) {
        TDJPlayer& d = main_.deck(n);
        const QString s = QString::number(n);
        const std::pair<const char*, QWidget*> perDeck[] = {
            {"Reproducir", d.sbPlay}, {"Pausa", d.sbPausa},   {"Detener", d.sbStop},      {"Anterior", d.sbPrior},
            {"Siguiente", d.sbNext},  {"Piloto", d.sbPiloto}, {"Repetir", d.sbRepetir},   {"Pitch", d.sPitch},
            {"PitchCentro", d.sbPitchC}, {"KeyLock", d.sbKey}, {"Sync", d.sbSync},        {"Vol", d.sVol},
            {"Mute", d.sbMute},       {"Jog", d.sPos},
        };
        for (const auto& [name, widget] : perDeck)
            controls_.insert(QString::fromLatin1(name) + s, widget);
    }
    const MixerControls& mixer = main_.decks()->mixer();
    controls_.insert(QStringLiteral("Mix"), mixer.sMix);
    controls_.insert(QStringLiteral("MixCentro"), mixer.sbMixC);
    controls_.insert(QStringLiteral("VolMaster"), mixer.sMasterVol);
    controls_.insert(QStringLiteral("AutoMix"), mixer.sbAutoMix);
    EqualizerPage* eq = main_.equalizerPage();
    controls_.insert(QStringLiteral("EQ"), eq->cbEQ);
    for (int band = 0; band < EqualizerPage::kSliders; ++band)
        controls_.insert(QStringLiteral("EQ%1").arg(band), eq->s[std::size_t(band)]);
    TfFX* fx = main_.effectsWindow();
    const std::pair<const char*, QCheckBox*> effects[] = {
        {"FXEco1", fx->cbEco},   {"FXKCentro1", fx->cbKCentro},   {"FXFlanger1", fx->cbFlanger},
        {"FXRotar1", fx->cbRotar}, {"FXEco2", fx->cbEco2},         {"FXKCentro2", fx->cbKCentro2},
        {"FXFlanger2", fx->cbFlanger2}, {"FXRotar2", fx->cbRotar2},
    };
    for (const auto& [name, box] : effects)
        controls_.insert(QString::fromLatin1(name), box);
}

void MidiControls::wireLights() {
    for (int n = 1; n <= 2; ++n) {
        TDJPlayer* d = &main_.deck(n);
        const QString s = QString::number(n);
        // The play light follows what the engine says it does.
        auto playing = std::make_shared<bool>(false);
        // The flag is shared by the getter and the state handler, so sendAllLights reads the last
        // state the engine reported.
        lights_.insert(QStringLiteral("Reproducir") + s, [playing] { return *playing; });
        connect(d->xp, &EngineControl::playerState, this, [this, playing, s](int state) {
            *playing = state == EngineControl::Playing;
            light(QStringLiteral("Reproducir") + s, *playing);
        });
        const std::pair<const char*, QAbstractButton*> latching[] = {
            {"Pausa", d->sbPausa}, {"Mute", d->sbMute}, {"Piloto", d->sbPiloto},
            {"Repetir", d->sbRepetir}, {"KeyLock", d->sbKey},
        };
        for (const auto& [name, button] : latching) {
            const QString control = QString::fromLatin1(name) + s;
            QAbstractButton* b = button;
            // For latching buttons the checked state is the light itself, and no copy is kept.
            lights_.insert(control, [b] { return b->isChecked(); });
            connect(b, &QAbstractButton::toggled, this, [this, control](bool on) { light(control, on); });
        }
        // The sync light has no signal of its own. It is recomputed from both tempos whenever
        // either deck's pitch, sync button or engine state changes.
        lights_.insert(QStringLiteral("Sync") + s, [this, n] { return synced(n); });
        // After the deck's own handlers: the tempo the sync light compares is the one they set.
        connect(d->sPitch, &QAbstractSlider::valueChanged, this, [this] { lightSync(); });
        connect(d->sbSync, &QAbstractButton::clicked, this, [this] { lightSync(); });
        connect(d->xp, &EngineControl::playerState, this, [this] { lightSync(); });
    }
    QAbstractButton* autoMix = main_.decks()->mixer().sbAutoMix;
    lights_.insert(QStringLiteral("AutoMix"), [autoMix] { return autoMix->isChecked(); });
    connect(autoMix, &QAbstractButton::toggled, this, [this](bool on) { light(QStringLiteral("AutoMix"), on); });
}

// Example: a.txt names an absent device, while b.txt and c.txt name present ones. a.txt is taken
// first, then b.txt replaces it and is connected, and c.txt is skipped because a source is now
// connected. If connecting leaves no source, a later present file may still replace it.
void MidiControls::start(const QString& mappingFolder, bool wantJack) {
    ports_->open(wantJack);
    const QStringList files = mappingFiles(mappingFolder);
    const QStringList sources = ports_->sourceNames();
    mappingPath_.clear();
    for (const QString& path : files) {
        std::vector<MidiMappingError> errors;
        const MidiMapping m = MidiMapping::parse(readWholeFile(path).bytes, &errors);
        reportBadLines(path, errors);
        // A mapping with no device name never counts as present; otherwise any source whose name
        // contains the device name matches.
        const bool present = !m.device().isEmpty() &&
                             std::any_of(sources.begin(), sources.end(),
                                         [&](const QString& s) { return s.contains(m.device()); });
        // This is tested before connecting, so the mapping kept is the one whose device is about
        // to be connected.
        if (mappingPath_.isEmpty() || (present && ports_->connectedSource().isEmpty())) {
            mapping_ = m;
            mappingPath_ = path;
        }
        if (present && ports_->connectedSource().isEmpty())
            ports_->connectTo(m.device());
    }
    if (mappingPath_.isEmpty())
        mappingPath_ = QDir(mappingFolder).filePath(kNewMappingName);
    if (ports_->connectedSource().isEmpty())
        ports_->openUnconnected();
    // The lights depend on the chosen mapping's note addresses, so they are sent only once that
    // mapping is known.
    sendAllLights();
}

void MidiControls::saveMapping(const MidiMapping& mapping) {
    // The mapping is put in use, its takeovers reset and its lights sent before the write. A write
    // that throws therefore leaves the running state already changed.
    mapping_ = mapping;
    takeovers_.clear();
    sendAllLights();
    QDir().mkpath(QFileInfo(mappingPath_).absolutePath());
    writeFileAtomically(mappingPath_, mapping.text());
}

void MidiControls::received(const QByteArray& bytes) {
    const auto message = MidiMessage::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!message)
        return;
    if (learner_) {
        // A press or a controller's move; the release of the note that was learnt is no control of its own.
        if (message->address.source == MidiSource::Cc || message->press)
            learner_(*message);
        return;
    }
    // Several bindings may share one address, and each of them acts.
    for (const MidiBinding* binding : mapping_.bindingsFor(message->address))
        act(*binding, *message);
}

void MidiControls::act(const MidiBinding& binding, const MidiMessage& message) {
    QWidget* widget = controls_.value(binding.control);
    // A name with no widget, or a disabled widget, does nothing.
    if (widget == nullptr || !widget->isEnabled())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A note clicks on its press only. A controller clicks on every message of 64 or more, so
        // 127 clicks, 0 does not, and a control held high clicks again on each message.
        const bool press = binding.address.source == MidiSource::Note ? message.press : message.value >= 64;
        if (press)
            button->click();
        return;
    }
    auto* slider = qobject_cast<QAbstractSlider*>(widget);
    if (slider == nullptr)
        return;
    if (MidiControlNames::kind(binding.control) == MidiControlKind::Jog) {
        // The position slider moved and let go of, as a drag ends: the deck seeks there.
        slider->setValue(slider->value() + relativeSteps(message.value));
        if (auto* dj = qobject_cast<DJSlider*>(slider))
            Q_EMIT dj->dragFinished();
        return;
    }
    if (binding.relative) {
        // Relative faders move in the slider's single steps: 2 steps with a singleStep of 10 add
        // 20.
        slider->setValue(slider->value() + relativeSteps(message.value) * slider->singleStep());
        return;
    }
    SoftTakeover& takeover = takeovers_[binding.control];
    // The takeover decides from the message value, the slider's range and its current value
    // whether to move. It is then told the slider's own value, as clamped to the range by
    // setValue.
    if (const auto value = takeover.move(message.value, slider->minimum(), slider->maximum(), slider->value())) {
        slider->setValue(*value);
        takeover.taken(slider->value());
    }
}

void MidiControls::light(const QString& control, bool on) {
    const MidiBinding* binding = mapping_.bindingOf(control);
    // Only controls bound to notes have lights; controls bound to controllers send nothing.
    if (binding == nullptr || binding->address.source != MidiSource::Note)
        return;
    const auto sent = sent_.constFind(control);
    // A light that is unchanged since the last send is not sent again.
    if (sent != sent_.cend() && *sent == on)
        return;
    sent_.insert(control, on);
    // Note-on at velocity 127 lights the control; velocity 0 darkens it.
    ports_->send(noteOnBytes(binding->address.channel, binding->address.number, on ? 127 : 0));
}

void MidiControls::sendAllLights() {
    // Forgetting what was sent makes every light go out again, as needed after a new mapping moves
    // the notes.
    sent_.clear();
    for (auto it = lights_.cbegin(); it != lights_.cend(); ++it)
        light(it.key(), it.value()());
}

bool MidiControls::synced(int deck) const {
    const TDJPlayer& d = main_.deck(deck);
    const TDJPlayer& other = *d.OtroPlayer;
    // Unless both decks have a known tempo, the light is off.
    if (d.Bpm <= 0.0 || other.Bpm <= 0.0)
        return false;
    // Tempo is the Bpm scaled by the pitch in thousandths. Example: 120 BPM at pitch 25 gives 123,
    // which matches 61.5 BPM at pitch 0 doubled, within the 0.1% tolerance.
    const double mine = d.Bpm * (d.sPitch->value() + 1000) / 1000.0;
    const double theirs = other.Bpm * (other.sPitch->value() + 1000) / 1000.0;
    // The same tempo, or its half or double, as the sync button sets it.
    for (double factor : {1.0, 0.5, 2.0})
        if (std::abs(mine - theirs * factor) <= theirs * factor * 0.001)
            return true;
    return false;
}

// Both lights are sent, since a change on one deck alters whether either deck matches the other.
void MidiControls::lightSync() {
    light(QStringLiteral("Sync1"), synced(1));
    light(QStringLiteral("Sync2"), synced(2));
}
