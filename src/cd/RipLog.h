#pragma once

#include "cd/CdDrives.h"
#include "cd/CdToc.h"
#include "cd/RipTrackExact.h"

#include <QDateTime>
#include <QString>
#include <vector>

// What the rip log says of the whole rip.
struct RipLogHeader {
    QDateTime when;
    CdDriveInfo drive;
    int offset = 0; // DesplazamientoLectura
    bool verify = false;
    QString format; // "FLAC (nivel 5)", "MP3 128 kbit/s"
    QString artist;
    QString album;
    CdToc toc; // empty when it could not be read
};

// One ripped track in the log.
struct RipLogTrack {
    int track = 0;
    QString file;         // the file's name in the rip folder
    ExactReadReport read; // empty crcs: the track was never read whole
    QString status;       // the row's last status words
    bool exact = false;   // ended well with every frame read (and, verifying, two reads that agree)
};

// The log's and the cue sheet's name in the rip folder, without extension: the album, or "Rip" without one,
// with what a file name cannot hold replaced, cut to what a file name can hold.
QString ripLogBaseName(const QString& album);

// The rip log: UTF-8 text, one line each, ending with the line that says whether every track is exact.
QString ripLogText(const RipLogHeader& header, const std::vector<RipLogTrack>& tracks);
// The cue sheet of the ripped files, one file a track.
QString ripCueText(const RipLogHeader& header, const std::vector<RipLogTrack>& tracks);

// The last line of a log.
QString ripLogVerdict(const std::vector<RipLogTrack>& tracks);
