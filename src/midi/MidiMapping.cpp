/*
 * Reads a controller's mapping file into a device name and a list of bindings, lets them be
 * changed, and writes the text back. parse keeps every line of the file in lines_, read or not,
 * and stores the line index of each accepted binding in bindingLines_, kept parallel to bindings_.
 * bind, clear and setDevice edit lines_ in place. Lines are only marked removed and never erased,
 * so stored indices stay valid, and text() writes the unremoved lines in order.
 */
#include "midi/MidiMapping.h"

#include "midi/MidiControlNames.h"

#include <QList>

namespace {

// The key is compared after lowering, so "Dispositivo" or "DISPOSITIVO" also names the device.
const QByteArray kDeviceKey = "dispositivo";

// A decimal or "0x" hexadecimal number within low-high.
std::optional<int> number(const QByteArray& token, int low, int high) {
    bool ok = false;
    // A token starting with 0x or 0X is read as hex after those two characters, so "0x10" gives 16
    // and "0X7f" gives 127. Anything else is read as decimal, so "010" gives 10. An unreadable or
    // out-of-range token gives nothing.
    const int value = token.toLower().startsWith("0x") ? token.mid(2).toInt(&ok, 16) : token.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

struct ParsedLine {
    std::optional<MidiBinding> binding;
    QString error;
};

ParsedLine parseBinding(const QString& control, const QByteArray& value) {
    ParsedLine out;
    // simplified() collapses runs of spaces and tabs, so "cc  1\t0x10" splits into exactly three
    // tokens.
    const QList<QByteArray> tokens = value.simplified().split(' ');
    if (tokens.size() < 3 || tokens.size() > 4) {
        out.error = QStringLiteral("%1: se espera «note|cc canal número [absoluto|relativo]»").arg(control);
        return out;
    }
    MidiBinding b;
    b.control = control;
    const QByteArray source = tokens[0].toLower();
    if (source == "note")
        b.address.source = MidiSource::Note;
    else if (source == "cc")
        b.address.source = MidiSource::Cc;
    else {
        out.error = QStringLiteral("%1: «%2» no es note ni cc").arg(control, QString::fromUtf8(tokens[0]));
        return out;
    }
    const auto channel = number(tokens[1], 1, 16);
    if (!channel) {
        out.error = QStringLiteral("%1: el canal «%2» no está entre 1 y 16").arg(control, QString::fromUtf8(tokens[1]));
        return out;
    }
    const auto num = number(tokens[2], 0, 127);
    if (!num) {
        out.error = QStringLiteral("%1: el número «%2» no está entre 0 y 127").arg(control, QString::fromUtf8(tokens[2]));
        return out;
    }
    b.address.channel = *channel;
    b.address.number = *num;
    // A fourth token is accepted only for cc. A cc without one stays absolute, since relative
    // defaults to false.
    if (tokens.size() == 4) {
        const QByteArray mode = tokens[3].toLower();
        if (b.address.source != MidiSource::Cc || (mode != "absoluto" && mode != "relativo")) {
            out.error = QStringLiteral("%1: «%2» no vale aquí (solo cc absoluto o cc relativo)")
                            .arg(control, QString::fromUtf8(tokens[3]));
            return out;
        }
        b.relative = mode == "relativo";
    }
    // Kind checks come after the syntax checks: a fader needs a cc, a jog needs a relative cc, and
    // a button refuses relative. For example, "Jog1 = cc 1 0x20 absoluto" fails here.
    const MidiControlKind kind = MidiControlNames::kind(control);
    if (kind == MidiControlKind::Fader && b.address.source != MidiSource::Cc) {
        out.error = QStringLiteral("%1 es un fader: necesita un cc").arg(control);
        return out;
    }
    if (kind == MidiControlKind::Jog && (b.address.source != MidiSource::Cc || !b.relative)) {
        out.error = QStringLiteral("%1 es un jog: necesita un cc relativo").arg(control);
        return out;
    }
    if (kind == MidiControlKind::Button && b.relative) {
        out.error = QStringLiteral("%1 es un botón: no admite relativo").arg(control);
        return out;
    }
    out.binding = b;
    return out;
}

} // namespace

MidiMapping MidiMapping::parse(const QByteArray& text, std::vector<MidiMappingError>* errors) {
    MidiMapping m;
    // Splitting on '\n' and chopping a trailing '\r' reads both LF and CRLF files.
    const QList<QByteArray> raw = text.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray lineText = raw[i];
        if (lineText.endsWith('\r'))
            lineText.chop(1);
        // "a\nb\n" splits into three pieces, the last one empty; without this break, each write
        // would add a blank line.
        if (i == raw.size() - 1 && lineText.isEmpty())
            break; // the newline that ends the last line
        // Every line is stored before it is checked, comments and bad lines included, so text()
        // can write it back unchanged.
        m.lines_.push_back({lineText, {}, false});
        const int lineNumber = int(i) + 1;
        auto fail = [&](const QString& why) {
            if (errors != nullptr)
                errors->push_back({lineNumber, why});
        };
        const QByteArray trimmed = lineText.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const qsizetype eq = trimmed.indexOf('=');
        if (eq < 0) {
            fail(QStringLiteral("falta «=» en «%1»").arg(QString::fromUtf8(trimmed)));
            continue;
        }
        const QByteArray key = trimmed.left(eq).trimmed();
        const QByteArray value = trimmed.mid(eq + 1).trimmed();
        // Only the first device line sets device_; a repeated one is reported but stays in the
        // text.
        if (key.toLower() == kDeviceKey) {
            if (m.deviceLine_ >= 0) {
                fail(QStringLiteral("dispositivo repetido (ya dado en la línea %1)").arg(m.deviceLine_ + 1));
                continue;
            }
            m.device_ = QString::fromUtf8(value);
            // Every raw line before this one was pushed, so this index is the file's line number
            // minus 1.
            m.deviceLine_ = int(m.lines_.size()) - 1;
            continue;
        }
        const QString control = QString::fromUtf8(key);
        // The control is recorded on the line even when the binding below fails, so bind can reuse
        // that line and removeLinesOf can drop it.
        if (MidiControlNames::known(control))
            m.lines_.back().control = control;
        if (!MidiControlNames::known(control)) {
            fail(QStringLiteral("control desconocido «%1»").arg(control));
            continue;
        }
        // The first binding of a control wins. A later one is reported with the first one's line,
        // found through its position in bindingLines_.
        if (m.bindingOf(control) != nullptr) {
            const auto at = std::find_if(m.bindings_.begin(), m.bindings_.end(),
                                         [&](const MidiBinding& b) { return b.control == control; });
            fail(QStringLiteral("%1 ya está asignado en la línea %2")
                     .arg(control)
                     .arg(m.bindingLines_[std::size_t(at - m.bindings_.begin())] + 1));
            continue;
        }
        ParsedLine parsed = parseBinding(control, value);
        if (!parsed.binding) {
            fail(parsed.error);
            continue;
        }
        // bindings_ and bindingLines_ are pushed together so they stay the same length.
        m.bindings_.push_back(*parsed.binding);
        m.bindingLines_.push_back(int(m.lines_.size()) - 1);
    }
    return m;
}

void MidiMapping::setDevice(const QString& device) {
    device_ = device;
    // deviceLine_ goes by reference: with no device line yet, setLine appends "dispositivo=…" and
    // stores its index. That line names no control, so removeLinesOf never touches it.
    setLine(deviceLine_, {}, kDeviceKey + '=' + device.toUtf8());
}

const MidiBinding* MidiMapping::bindingOf(const QString& control) const {
    for (const MidiBinding& b : bindings_)
        if (b.control == control)
            return &b;
    return nullptr;
}

std::vector<const MidiBinding*> MidiMapping::bindingsFor(const MidiAddress& address) const {
    std::vector<const MidiBinding*> found;
    for (const MidiBinding& b : bindings_)
        if (b.address == address)
            found.push_back(&b);
    return found;
}

void MidiMapping::bind(const QString& control, const MidiAddress& address, bool relative) {
    // First frees the address. Every other control bound to the same message loses its binding and
    // all its lines, and i advances only when nothing was erased at it.
    for (std::size_t i = 0; i < bindings_.size();) {
        if (bindings_[i].address == address && bindings_[i].control != control) {
            removeLinesOf(bindings_[i].control);
            bindings_.erase(bindings_.begin() + std::ptrdiff_t(i));
            bindingLines_.erase(bindingLines_.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    const MidiBinding binding{control, address, relative};
    // A control bound before keeps its line, rewritten in place. Its other lines, such as skipped
    // duplicates or bad ones, are marked removed.
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (bindings_[i].control == control) {
            bindings_[i] = binding;
            setLine(bindingLines_[i], control, lineOf(binding));
            removeLinesOf(control, bindingLines_[i]);
            return;
        }
    }
    // A line of the control that could not be read gives its place to the new one.
    int line = -1;
    // Otherwise the first unremoved line naming the control, left by a failed parse, is reused. If
    // there is none, line stays -1 and setLine appends at the end.
    for (std::size_t i = 0; i < lines_.size() && line < 0; ++i)
        if (lines_[i].control == control && !lines_[i].removed)
            line = int(i);
    setLine(line, control, lineOf(binding));
    removeLinesOf(control, line);
    bindings_.push_back(binding);
    bindingLines_.push_back(line);
}

void MidiMapping::clear(const QString& control) {
    removeLinesOf(control);
    // A control has at most one binding, so the loop stops at the first match; its lines were
    // already marked removed above.
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (bindings_[i].control == control) {
            bindings_.erase(bindings_.begin() + std::ptrdiff_t(i));
            bindingLines_.erase(bindingLines_.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

QByteArray MidiMapping::text() const {
    QByteArray out;
    for (const Line& l : lines_)
        if (!l.removed)
            out += l.text + '\n';
    return out;
}

QByteArray MidiMapping::lineOf(const MidiBinding& binding) {
    // For example, Pitch1 on cc channel 1, number 16, absolute, gives "Pitch1 = cc 1 0x10
    // absoluto". A note Reproducir1 on channel 1, number 36, gives "Reproducir1 = note 1 36".
    QByteArray line = binding.control.toUtf8() + " = ";
    line += binding.address.source == MidiSource::Note ? "note " : "cc ";
    line += QByteArray::number(binding.address.channel) + ' ';
    if (binding.address.source == MidiSource::Cc)
        line += "0x" + QByteArray::number(binding.address.number, 16).rightJustified(2, '0').toUpper();
    else
        line += QByteArray::number(binding.address.number);
    if (binding.address.source == MidiSource::Cc)
        line += binding.relative ? " relativo" : " absoluto";
    return line;
}

void MidiMapping::setLine(int& index, const QString& control, const QByteArray& text) {
    // An index of -1, one out of range, or one on a removed line makes a new line at the end, and
    // its index is written back through the reference.
    if (index >= 0 && std::size_t(index) < lines_.size() && !lines_[std::size_t(index)].removed) {
        lines_[std::size_t(index)].text = text;
        lines_[std::size_t(index)].control = control;
        return;
    }
    lines_.push_back({text, control, false});
    index = int(lines_.size()) - 1;
}

// Lines are only flagged, so the indices in bindingLines_ and deviceLine_ keep pointing at the
// same lines.
void MidiMapping::removeLinesOf(const QString& control, int keep) {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (int(i) != keep && lines_[i].control == control)
            lines_[i].removed = true;
}
