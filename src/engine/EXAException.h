#pragma once

#include <stdexcept>
#include <string>

// Raised when an engine instance cannot be brought up; the text is shown to the user as it is.
class EXAException : public std::runtime_error {
public:
    explicit EXAException(const std::string& text) : std::runtime_error(text) {}
};
