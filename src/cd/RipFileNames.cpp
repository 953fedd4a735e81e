/*
 * Builds a track's FLAC file name from its number only.
 */
#include "cd/RipFileNames.h"

QString flacFileName(int track) {
    return QStringLiteral("Pista %1.flac").arg(track);
}
