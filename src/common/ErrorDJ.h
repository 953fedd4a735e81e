#pragma once

#include <QString>
#include <stdexcept>

// An expected condition the user caused (a missing file, a busy rip); it is shown as a warning, not an error.
class ErrorDJ : public std::runtime_error {
public:
    explicit ErrorDJ(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text of any exception, for a message box. Our exceptions carry UTF-8.
inline QString exceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Raises a plain (error-class) exception with a Spanish message.
[[noreturn]] inline void raiseError(const QString& message) { throw std::runtime_error(message.toStdString()); }
