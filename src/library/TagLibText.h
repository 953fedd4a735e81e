#pragma once

#include <QString>
#include <taglib/tstring.h>

// A TagLib text as the program shows it: whole, with blanks and control characters trimmed at both ends.
inline QString fromTagLib(const TagLib::String& text) {
    return QString::fromWCharArray(text.toCWString(), qsizetype(text.size())).trimmed();
}
