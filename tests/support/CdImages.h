#pragma once

#include <QString>
#include <vector>

// BIN/CUE disc images the CD tests write themselves: audio tracks of sine tones (or silence) and data
// tracks of 2352-byte MODE1 sectors filled with bytes that would sound as loud noise if read as audio.
struct CdImageTrack {
    bool data = false;
    double seconds = 2.0;
    double frequency = 1000.0; // 0: silence
    QString title = {};        // a TITLE line for the track when not empty
};

// The disc's own TITLE and PERFORMER lines of the CUE sheet, when not empty.
struct CdImageText {
    QString title;
    QString performer;
};

// Writes folder/name.bin and folder/name.cue; answers the .cue's path. Tracks are numbered from 1 and follow
// each other without gaps. With sparse set, audio is not written, only the file's size (a long disc whose
// table of contents is all that is read).
QString writeCdImage(const QString& folder, const QString& name, const std::vector<CdImageTrack>& tracks,
                     bool sparse = false, const CdImageText& text = {});

// Blocks of 1/75 s in a track of seconds.
int cdBlocks(double seconds);
