/*
 * Keeps the settings file as a list of raw byte lines and reads or writes Name=Value entries in
 * place, so lines nobody touches survive a round trip. fromBytes splits the loaded bytes into
 * lines_. The read methods find the first line whose name matches without regard to case and parse
 * its value. The write methods replace that line or append a new one, and SaveToFile sorts every
 * line and writes them back with CR LF ends.
 */
#include "common/TArchivoIni.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"

#include <algorithm>
#include <limits>

namespace {

// Gives an empty view when the line has no '='; callers also check for '=', so such lines never
// match even an empty name.
QByteArrayView nameOf(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArrayView() : QByteArrayView(line).first(eq);
}

} // namespace

bool TArchivoIni::LoadFromFile(const QString& path) {
    const FileContents file = readWholeFile(path);
    lines_.clear();
    if (!file.ok)
        return false;
    fromBytes(file.bytes);
    return true;
}

void TArchivoIni::fromBytes(const QByteArray& bytes) {
    lines_.clear();
    // Lines end in CR LF, LF or a lone CR; a final line ending adds no empty line.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines_.append(bytes.mid(start, i - start));
            // A CR followed directly by LF is one line end: the bytes a CR LF b LF give the lines
            // "a" and "b", while a LF LF b gives "a", "" and "b".
            if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // When the data ends in a line end, start equals n and no empty line is added.
    if (start < n)
        lines_.append(bytes.mid(start));
}

QByteArray TArchivoIni::toBytes() const {
    QByteArray out;
    for (const QByteArray& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void TArchivoIni::sort() {
    // Whole lines are compared, '=' and value included; equal lines keep their stored order.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const QByteArray& a, const QByteArray& b) { return cp1252CompareNoCase(a, b) < 0; });
}

void TArchivoIni::SaveToFile(const QString& path, bool ownerOnly) {
    sort();
    writeFileAtomically(path, toBytes(), ownerOnly);
}

// Returns the first match, so when a name occurs twice the later line is never read or rewritten,
// though remove drops both.
qsizetype TArchivoIni::indexOf(QByteArrayView name) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QByteArrayView lineName = nameOf(lines_[i]);
        if (lines_[i].contains('=') && cp1252CompareNoCase(lineName, name) == 0)
            return i;
    }
    return -1;
}

const QByteArray* TArchivoIni::valueOf(QByteArrayView name) const {
    const qsizetype i = indexOf(name);
    if (i < 0)
        return nullptr;
    const QByteArray& line = lines_[i];
    // The value is held in scratch_, which the next lookup overwrites, so it must be used before
    // another read; scratch_ is mutable so this can stay const.
    scratch_ = line.mid(line.indexOf('=') + 1);
    return &scratch_;
}

// Accepts leading spaces, one sign, an optional '$' for hexadecimal, then digits only. Trailing
// spaces, any other character or an empty digit part give 0 with ok false.
int TArchivoIni::parseInteger(QByteArrayView text, bool* ok) {
    *ok = false;
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i >= text.size())
        return 0;
    const unsigned base = hex ? 16 : 10;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * base + digit;
        // Hexadecimal text is a 32-bit pattern; decimal text must fit a signed 32-bit integer.
        if (value > (hex ? qint64(std::numeric_limits<quint32>::max()) : qint64(1) << 31))
            return 0;
    }
    // Hex text is a bit pattern read as signed: "$FFFFFFFF" gives -1, and a leading '-' negates
    // that result.
    if (hex) {
        const auto pattern = static_cast<quint32>(value);
        *ok = true;
        const auto signedValue = static_cast<qint32>(pattern);
        return negative ? -signedValue : signedValue;
    }
    // The loop lets 2147483648 through so that "-2147483648" parses; without the sign that value
    // fails the range check below and ok stays false.
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return 0;
    *ok = true;
    return static_cast<int>(value);
}

int TArchivoIni::IniReadInteger(QByteArrayView name, int def) const {
    const QByteArray* value = valueOf(name);
    if (value == nullptr)
        return def;
    bool ok = false;
    const int parsed = parseInteger(*value, &ok);
    // A value that does not parse also gives def, the same as a missing name.
    return ok ? parsed : def;
}

bool TArchivoIni::IniReadBool(QByteArrayView name, bool def) const {
    const QByteArray* value = valueOf(name);
    if (value == nullptr)
        return def;
    // The match is exact and case-sensitive: "Si" or "true" is neither and gives def.
    if (*value == "si" || *value == "1")
        return true;
    if (*value == "no" || *value == "0")
        return false;
    return def;
}

QByteArray TArchivoIni::IniReadString(QByteArrayView name, const QByteArray& def) const {
    const QByteArray* value = valueOf(name);
    // An empty value counts as missing, so a line "Name=" reads back as def.
    if (value == nullptr || value->isEmpty())
        return def;
    return *value;
}

void TArchivoIni::IniWriteString(QByteArrayView name, const QByteArray& value) {
    const qsizetype i = indexOf(name);
    // The name is written as the caller spells it, so a replaced line takes on the caller's case.
    QByteArray line = name.toByteArray() + '=' + value;
    if (i >= 0)
        lines_[i] = std::move(line);
    else
        lines_.append(std::move(line));
}

void TArchivoIni::IniWriteInteger(QByteArrayView name, int value) { IniWriteString(name, QByteArray::number(value)); }

void TArchivoIni::IniWriteBool(QByteArrayView name, bool value) {
    IniWriteString(name, value ? QByteArray("si") : QByteArray("no"));
}

void TArchivoIni::remove(QByteArrayView name) {
    // Walks backward so removing a line does not shift lines that are still to be checked.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i)
        if (lines_[i].contains('=') && cp1252CompareNoCase(nameOf(lines_[i]), name) == 0)
            lines_.removeAt(i);
}
