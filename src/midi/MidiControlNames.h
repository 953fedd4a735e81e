#pragma once

#include <QString>
#include <QStringList>

// The window controls a MIDI controller can work, by the names the mapping files use: the settings' and the
// controls' own names, with the deck's number at the end where there is one per deck.
enum class MidiControlKind {
    Button, // a press clicks it (note-on, or a controller value of 64 or more)
    Fader,  // absolute controller values move it, with soft takeover; relative ones step it
    Jog,    // relative controller values seek the deck
};

namespace MidiControlNames {
// Every name, in the order the options window lists them.
const QStringList& all();
// Whether name is one of them (exact case).
bool known(const QString& name);
MidiControlKind kind(const QString& name);
} // namespace MidiControlNames
