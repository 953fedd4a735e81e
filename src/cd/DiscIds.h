#pragma once

#include "cd/CdToc.h"

#include <QString>
#include <cstdint>

// The identities by which a disc is looked up elsewhere, from its table of contents.
struct DiscIds {
    int audioTracks = 0;            // the tracks AccurateRip counts
    std::uint32_t accurateRip1 = 0; // sum of the track starts and the lead-out
    std::uint32_t accurateRip2 = 0; // each start (at least 1) times its track number, and the lead-out's
    std::uint32_t freedb = 0;

    // "003-0000a1b2-0004c3d4-1e02a303", as the AccurateRip database names a disc.
    QString accurateRipText() const;
    // "1e02a303"
    QString freedbText() const;
};

// An Enhanced CD's data session (a data track last) is left out of AccurateRip's figures, its lead-out taken
// 11400 frames before that track, the gap a second session leaves; freedb counts every track.
DiscIds discIds(const CdToc& toc);
