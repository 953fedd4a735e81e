#pragma once

// The program's version, set once in the top CMakeLists.txt and shared by every program of the package.
const char* sonaroVersion();

// "--version" as the only argument: prints "<program> <version>" on standard output and answers true.
bool printVersionWhenAsked(int argc, char** argv, const char* program);
