#pragma once

#include "cd/EncodeWavToMp3.h"

#include <QString>

// The Vorbis comments of a ripped track.
struct FlacTags {
    QString title;
    QString artist;
    QString album;
    int track = 0;
};

// The compression level of every ripped FLAC file.
constexpr int kFlacLevel = 5;

// EncodeWavToFlac: the audio of a 44.1 kHz 16-bit stereo WAV file (the data after its 44-byte header) into a
// FLAC file at level 5 with the audio's MD5 and the Vorbis comments TITLE, ARTIST, ALBUM and TRACKNUMBER
// (empty ones left out). Progress, stopping, following a file still being written, the unfinished name and
// the error behaviour are those of EncodeWavToMp3; InitFailed when libFLAC refuses the settings.
EncodeEnd EncodeWavToFlac(const QString& wav, const QString& flac, const FlacTags& tags,
                          EncodeControl& control);
