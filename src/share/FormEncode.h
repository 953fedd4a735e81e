#pragma once

#include <QByteArray>
#include <QString>

// The service's form encoding, byte by byte: a space becomes '+', letters and digits stay, every other byte
// becomes '%' and two upper-case hex digits. Field names and separators are written literally by callers.
QByteArray FormEncode(const QByteArray& bytes);
// Texts travel in the service's single-byte code page (á is %E1); a character beyond it goes as '?'.
QByteArray FormEncode(const QString& text);
