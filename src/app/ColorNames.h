#pragma once

#include <QByteArray>
#include <QColor>
#include <QtGlobal>

// Colour values as the settings keep them: blue, green, red bytes from high to low.
// Written as a name when the value has one ("clBlack", "clNavy", …), otherwise "$" + 8 lower-case hex digits.
QByteArray colorToString(quint32 value);
// Reads a name, "$" hexadecimal or decimal text; ok is false for anything else.
quint32 stringToColor(const QByteArray& text, bool* ok);

// The on-screen colour of a value (the high byte, a system-colour mark, is ignored).
QColor colorFromValue(quint32 value);
quint32 valueFromColor(const QColor& color);
