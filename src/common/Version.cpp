/*
 * Supplies the package version string and prints it when "--version" is the single command-line
 * argument.
 */
#include "common/Version.h"

#include <cstdio>
#include <cstring>

const char* sonaroVersion() { return SONARO_VERSION; }

bool printVersionWhenAsked(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    std::printf("%s %s\n", program, sonaroVersion());
    std::fflush(stdout);
    return true;
}
