#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Data files, tags and protocol values are Windows-1252 bytes; these convert them where they meet a widget.
QString fromCp1252(QByteArrayView bytes);
// Characters Windows-1252 cannot hold become '?'.
QByteArray toCp1252(QStringView text);
// Whether Windows-1252 holds every character of text.
bool fitsCp1252(QStringView text);

// Titles the program stores itself (PList*.dat, VirtIDs.dat) keep any text: Windows-1252 bytes where the text
// fits, so existing files stay as they were, and UTF-8 bytes otherwise. decodeTitle reads valid UTF-8 as UTF-8
// and anything else as Windows-1252; encodeTitle picks the bytes that decodeTitle turns back into the text,
// cut to at most maxBytes (when not negative) at a character boundary.
QString decodeTitle(QByteArrayView bytes);
QByteArray encodeTitle(QStringView text, qsizetype maxBytes = -1);

// Windows-1252 aware lower and upper case of one byte (ASCII and the accented Latin letters).
char cp1252Lower(char c);
char cp1252Upper(char c);
QByteArray cp1252ToLower(QByteArrayView bytes);
QByteArray cp1252ToUpper(QByteArrayView bytes);
// Compares two byte strings as text without regard to case: <0, 0 or >0.
int cp1252CompareNoCase(QByteArrayView a, QByteArrayView b);
