/*
 * Builds, once and on first use, the list of control names a mapping may bind and the kind of
 * each, and answers the three MidiControlNames lookups from it. The list keeps the order in which
 * names were added, so all() gives deck 1's controls, then deck 2's, then the shared ones and the
 * ten equaliser bands. The hash answers known() and kind().
 */
#include "midi/MidiControlNames.h"

#include <QHash>

namespace {

// Holds the ordered names and a name-to-kind hash, filled together by add so both hold the same
// names.
struct Tables {
    QStringList names;
    QHash<QString, MidiControlKind> kinds;

    void add(const QString& name, MidiControlKind kind) {
        names << name;
        kinds.insert(name, kind);
    }

    Tables() {
        const struct {
            const char* name;
            MidiControlKind kind;
        } perDeck[] = {
            {"Reproducir", MidiControlKind::Button}, {"Pausa", MidiControlKind::Button},
            {"Detener", MidiControlKind::Button},    {"Anterior", MidiControlKind::Button},
            {"Siguiente", MidiControlKind::Button},  {"Piloto", MidiControlKind::Button},
            {"Repetir", MidiControlKind::Button},    {"Pitch", MidiControlKind::Fader},
            {"PitchCentro", MidiControlKind::Button}, {"KeyLock", MidiControlKind::Button},
            {"Sync", MidiControlKind::Button},       {"Vol", MidiControlKind::Fader},
            {"Mute", MidiControlKind::Button},       {"FXEco", MidiControlKind::Button},
            {"FXKCentro", MidiControlKind::Button},  {"FXFlanger", MidiControlKind::Button},
            {"FXRotar", MidiControlKind::Button},    {"Jog", MidiControlKind::Jog},
        };
        // Each per-deck name gets the deck's number appended, so "Pitch" becomes "Pitch1" and then
        // "Pitch2": 18 × 2 = 36 names before the shared ones.
        for (int deck = 1; deck <= 2; ++deck)
            for (const auto& c : perDeck)
                add(QString::fromLatin1(c.name) + QString::number(deck), c.kind);
        add(QStringLiteral("Mix"), MidiControlKind::Fader);
        add(QStringLiteral("MixCentro"), MidiControlKind::Button);
        add(QStringLiteral("VolMaster"), MidiControlKind::Fader);
        add(QStringLiteral("AutoMix"), MidiControlKind::Button);
        add(QStringLiteral("EQ"), MidiControlKind::Button);
        // Adds EQ0 to EQ9, all faders.
        for (int band = 0; band < 10; ++band)
            add(QStringLiteral("EQ%1").arg(band), MidiControlKind::Fader);
    }
};

const Tables& tables() {
    // This function-local static is built on the first call, and C++ makes that first
    // initialisation thread-safe.
    static const Tables t;
    return t;
}

} // namespace

namespace MidiControlNames {

const QStringList& all() { return tables().names; }

bool known(const QString& name) { return tables().kinds.contains(name); }

// An unknown name reads as a Button, so callers that must tell the two apart check known() first.
MidiControlKind kind(const QString& name) { return tables().kinds.value(name, MidiControlKind::Button); }

} // namespace MidiControlNames
