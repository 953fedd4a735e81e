/*
 * Computes a disc's AccurateRip and freedb identities from its table of contents, and formats them
 * as the text those databases use.
 */
#include "cd/DiscIds.h"

namespace {

constexpr std::int32_t kLeadIn = 150;       // frames before the program area: addresses count from 00:02:00
constexpr std::int32_t kSessionGap = 11400; // lead-out, lead-in and pregap between two sessions

// Sum of the decimal digits; zero or a negative number gives 0, and 123 gives 6.
int digitSum(std::int32_t n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

} // namespace

QString DiscIds::accurateRipText() const {
    return QString::asprintf("%03d-%08x-%08x-%08x", audioTracks, accurateRip1, accurateRip2, freedb);
}

QString DiscIds::freedbText() const {
    return QString::asprintf("%08x", freedb);
}

DiscIds discIds(const CdToc& toc) {
    DiscIds ids;
    if (toc.tracks.empty())
        return ids;
    const std::int32_t leadOut = toc.tracks.back().end;

    std::size_t counted = toc.tracks.size();
    std::int32_t arLeadOut = leadOut;
    // A disc of one data track keeps it; only a data track after another is dropped, so a data
    // track at 40000 puts the lead-out at 28600.
    if (toc.tracks.size() > 1 && toc.tracks.back().data) {
        counted -= 1;
        arLeadOut = toc.tracks.back().start - kSessionGap;
    }
    ids.audioTracks = static_cast<int>(counted);
    for (std::size_t i = 0; i < counted; ++i) {
        const auto start = static_cast<std::uint32_t>(toc.tracks[i].start);
        ids.accurateRip1 += start;
        // Starts 0 and 15000 with lead-out 30000 give accurateRip1 45000 and accurateRip2 1·1 +
        // 15000·2 + 30000·3 = 120001; the sums wrap as unsigned.
        ids.accurateRip2 += (start > 0 ? start : 1) * static_cast<std::uint32_t>(i + 1);
    }
    ids.accurateRip1 += static_cast<std::uint32_t>(arLeadOut);
    ids.accurateRip2 +=
        static_cast<std::uint32_t>(arLeadOut > 0 ? arLeadOut : 1) * static_cast<std::uint32_t>(counted + 1);

    std::uint32_t n = 0;
    for (const CdToc::Track& t : toc.tracks)
        n += static_cast<std::uint32_t>(digitSum((t.start + kLeadIn) / 75));
    const std::int32_t seconds = (leadOut + kLeadIn) / 75 - (toc.tracks.front().start + kLeadIn) / 75;
    // The digit sums modulo 255 go in the top byte, the whole seconds from the first track to the
    // lead-out in the middle, and the track count in the low byte.
    ids.freedb = (n % 0xFF) << 24 | static_cast<std::uint32_t>(seconds) << 8 |
                 static_cast<std::uint32_t>(toc.tracks.size());
    return ids;
}
