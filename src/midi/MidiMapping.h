#pragma once

#include "midi/MidiMessage.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One control's binding: which message works it and, for controllers, how their values read.
struct MidiBinding {
    QString control;
    MidiAddress address;
    bool relative = false; // controller values are steps (1-63 up, 65-127 down) rather than a position
};

// A line of a mapping file that could not be read.
struct MidiMappingError {
    int line = 0; // from 1
    QString text;
    bool operator==(const MidiMappingError&) const = default;
};

// A mapping file of <data folder>/midi/: the controller's name as the system reports it ("dispositivo=…")
// and one line per control ("Reproducir1 = note 1 36", "Pitch1 = cc 1 0x10 absoluto",
// "Jog1 = cc 1 0x20 relativo"). Comments ("#…") and blank lines are kept as they are when a binding
// changes and the file is written again; a control bound or cleared here loses every other line that names it
// (lines skipped as wrong or repeated), so that none of them comes back in its place. UTF-8 text, as the
// system gives the device names.
class MidiMapping {
public:
    // Reads a file's text; the lines it cannot read are skipped and listed in errors.
    static MidiMapping parse(const QByteArray& text, std::vector<MidiMappingError>* errors = nullptr);

    const QString& device() const { return device_; }
    void setDevice(const QString& device);
    const std::vector<MidiBinding>& bindings() const { return bindings_; }
    const MidiBinding* bindingOf(const QString& control) const;
    // The bindings a message works (usually one).
    std::vector<const MidiBinding*> bindingsFor(const MidiAddress& address) const;

    // Binds control to address (a controller's values as steps where relative); a control or message bound
    // before lets go of its old binding.
    void bind(const QString& control, const MidiAddress& address, bool relative);
    void clear(const QString& control);

    // The file's text: its own lines, with the changed bindings in place and the new ones at the end.
    QByteArray text() const;

    // The line a binding is written as.
    static QByteArray lineOf(const MidiBinding& binding);

private:
    struct Line {
        QByteArray text;
        QString control; // the control the line names, read or not
        bool removed = false;
    };
    void setLine(int& index, const QString& control, const QByteArray& text);
    // Removes the lines naming control, but the one at keep.
    void removeLinesOf(const QString& control, int keep = -1);

    QString device_;
    int deviceLine_ = -1;
    std::vector<MidiBinding> bindings_;
    std::vector<int> bindingLines_; // the line of each binding, beside bindings_
    std::vector<Line> lines_;
};
