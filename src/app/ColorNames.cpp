/*
 * Converts the settings' colour numbers to and from text and to and from QColor. Writing gives a
 * value's name when the table has one, otherwise hexadecimal; reading tries the names (in any
 * case) before the integer parser.
 */
#include "app/ColorNames.h"

#include "common/TArchivoIni.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, quint32>, 17> kNamedColors = {{
    {"clBlack", 0x000000},   {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},    {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},    {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clNone", 0x1FFFFFFF},
}};

} // namespace

QByteArray colorToString(quint32 value) {
    for (const auto& [name, v] : kNamedColors)
        if (v == value)
            return name;
    // Example: 0x123456 has no name and becomes "$00123456".
    return "$" + QByteArray::number(value, 16).rightJustified(8, '0');
}

quint32 stringToColor(const QByteArray& text, bool* ok) {
    for (const auto& [name, v] : kNamedColors) {
        // ok is written without a null check, so callers must pass a real pointer.
        if (text.compare(name, Qt::CaseInsensitive) == 0) {
            *ok = true;
            return v;
        }
    }
    return static_cast<quint32>(TArchivoIni::parseInteger(text, ok));
}

// Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is dropped.
QColor colorFromValue(quint32 value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

quint32 valueFromColor(const QColor& color) {
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}
