#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A disc's table of contents. Addresses are logical blocks of 2352 bytes (75 a second) counted from the
// start of the program area, as frame reads take them.
struct CdToc {
    struct Track {
        int number = 0;
        bool data = false;      // a data track, never read as audio
        std::int32_t start = 0; // first block
        std::int32_t end = 0;   // one past its last block, as the disc reports it
        QString title;          // its CD-Text title; empty without one
    };
    int first = 0;
    int last = 0;
    QString album;  // the disc's CD-Text title; empty without one
    QString artist; // the disc's CD-Text performer
    std::vector<Track> tracks; // first to last
};

// One row of the track list: an audio track, its start and its length in frames, and its CD-Text title.
struct CdRow {
    int track = 0;
    std::int32_t start = 0;
    std::int32_t length = 0;
    QString title;
};

// The caption of a row: its CD-Text title, else "Pista N".
QString rowCaption(const CdRow& row);

// The rows of a table of contents: one per audio track, each ending where the disc says the track ends (a
// data track after it, or the gap before a second session, is not part of it).
std::vector<CdRow> audioRows(const CdToc& toc);
