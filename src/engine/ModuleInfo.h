#pragma once

#include <cstdint>
#include <string>

// What a module tells about itself when the engine asks it to describe itself.
struct ModuleInfo {
    std::int32_t first = 0;  // the record's first 32-bit field
    std::string name;        // at most 255 bytes
    std::string description; // at most 255 bytes
};
