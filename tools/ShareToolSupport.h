#pragma once

#include "share/ServiceConfig.h"

#include <QString>
#include <cstdio>

// Pieces every sonaro-share command uses.

// One line on a stream (standard output unless given), flushed at once so a watching program sees it.
void printLine(const QString& line, FILE* stream = stdout);

// The service settings of sonaro.ini in the data folder, read as the program reads them.
ServiceConfig readServiceConfig();
