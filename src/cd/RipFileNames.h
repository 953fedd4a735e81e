#pragma once

#include <QString>

// The name of a track's FLAC file in the rip folder: "Pista N.flac".
QString flacFileName(int track);
