#pragma once

#include <QStringList>

// Only the first argument is examined, for one of two switches, so they cannot be combined.
struct CommandLine {
    bool noAudioCheck = false; // "-noaudiocheck", exactly
    bool reset = false;        // "-RESET", in any case

    static CommandLine parse(const QStringList& argumentsAfterProgram);
};
