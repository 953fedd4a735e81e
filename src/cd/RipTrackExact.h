#pragma once

#include "cd/CdHandle.h"
#include "cd/RipSource.h"
#include "cd/RipTrackToWav.h"

#include <QString>
#include <cstdint>
#include <vector>

// How a track is read exactly: where its samples truly lie and whether the reading is checked.
struct ExactReadSettings {
    int offset = 0;      // DesplazamientoLectura: a positive N takes each sample from N sample frames later
    bool verify = false; // RipSeguro: a second read must give the same CRC32
    int retries = 3;     // ReintentosRip: pairs of reads made again while the two differ
    std::int32_t discEnd = 0; // one past the disc's last frame; before 0 and from here on the disc is silence
    bool firstTrack = false;  // the disc's first or last audio track, whose edges AccurateRip leaves out
    bool lastTrack = false;
    RipSourceOpener open; // the drive; openRipSource when empty
};

// What the reading of a track found, for the rip log.
struct ExactReadReport {
    std::vector<std::uint32_t> crcs; // each read's CRC32, in the order made (copy, second read, copy, ...)
    std::uint32_t accurateRipV1 = 0; // of the copy in the scratch file
    std::uint32_t accurateRipV2 = 0;
    int peak = 0;          // 0 to 32768
    ParanoiaCounts counts; // over every read of the track
    bool counted = false;  // the counts were taken (the plain reading does not take them)
    bool verified = false; // a copy and its second read agreed
    bool mismatch = false; // verifying, and no pair ever agreed: the last copy is kept
};

// RipTrackExact: the track's length × 588 sample frames, offset-corrected, into a fresh WAV file at scratch
// (44-byte header, then the samples). Frames that cannot be read are written as silence and counted in
// control.unreadable; progress and the stop flag as in RipTrackToWav, over all the reads of the track. When
// verifying, each copy is read again with the drive's full checking, and the pair made again up to `retries`
// times while the CRC32s differ; the encoder does not follow the file then. Answers a RipResult code.
int RipTrackExact(const CdDriveInfo& drive, const QString& scratch, std::int32_t start, std::int32_t length,
                  const ExactReadSettings& settings, RipTrackControl& control, ExactReadReport& report);
