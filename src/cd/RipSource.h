#pragma once

#include "cd/CdDrives.h"
#include "cd/CdHandle.h"

#include <cstdint>
#include <functional>
#include <memory>

// Which read of a track a drive is opened for: the copy, or the second read of a verified rip (made with
// paranoia's full checking); attempt counts the re-reads of a track whose reads differed.
struct RipPass {
    bool verify = false;
    int attempt = 0;
};

// A drive as a careful rip reads it, one frame of 2352 bytes at a time, jitter-corrected. Used by one thread.
class RipSource {
public:
    virtual ~RipSource() = default;
    // The frame into data; false when it could not be read (data then holds silence or what paranoia has).
    virtual bool read(std::int32_t frame, unsigned char* data) = 0;
    // What paranoia reported over the reads so far.
    virtual ParanoiaCounts counts() const = 0;
    // false when the drive could not be released.
    virtual bool close() = 0;
};

// Opens a drive for one read of a track; null, with the thread's CdError set, when it cannot be opened.
using RipSourceOpener = std::function<std::unique_ptr<RipSource>(const CdDriveInfo&, const RipPass&)>;

// The drive itself.
std::unique_ptr<RipSource> openRipSource(const CdDriveInfo& drive, const RipPass& pass);
