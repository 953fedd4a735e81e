#pragma once

#include "cd/CdDrives.h"
#include "cd/CdToc.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _CdIo CdIo_t;
typedef struct cdrom_drive_s cdrom_drive_t;
typedef struct cdrom_paranoia_s cdrom_paranoia_t;

// How a drive is opened: jitter correction off for the table of contents and playing, on for ripping (reads
// overlapped and checked against each other by libcdio-paranoia, which sizes the overlap itself).
struct CdOpenOptions {
    bool jitterCorrection = false;
    // With jitter correction: paranoia's full checking (every mode but never giving up), for the second read
    // of a verified rip.
    bool fullParanoia = false;
};

// What paranoia reported while reading, counted per open drive.
struct ParanoiaCounts {
    int skips = 0;   // frames it gave up on
    int repairs = 0; // jitter, dropped and duplicated bytes it fixed
    int drifts = 0;  // the drive's drift it followed
    ParanoiaCounts& operator+=(const ParanoiaCounts& o) {
        skips += o.skips;
        repairs += o.repairs;
        drifts += o.drifts;
        return *this;
    }
};

// The buffer of one frame read (the track buffer): what was asked and what came back.
struct CdTrackBuffer {
    std::int32_t startFrame = 0;
    int frameCount = 1;                     // always 1
    std::vector<unsigned char> data;        // capacity: 2352 bytes a frame
    int length = 0;                         // bytes returned
    int dataOffset = 0;                     // where in data the returned bytes begin
};

// An open drive (GetCDHandle ... CloseCDHandle). Used by one thread at a time. Failures set the thread's
// CdError code. A disc image opens like a drive; its disc is read (or found missing) when first needed, as
// a drive without a disc opens but has no table of contents. Opened for ripping (jitter correction on), a
// drive without a readable disc does not open.
class CdHandle {
public:
    static constexpr int kFrameBytes = 2352;

    // GetCDHandle: null when the drive cannot be opened.
    static std::unique_ptr<CdHandle> open(const CdDriveInfo& drive, const CdOpenOptions& options);
    ~CdHandle();
    CdHandle(const CdHandle&) = delete;
    CdHandle& operator=(const CdHandle&) = delete;

    // ReadTOC: false when there is no readable disc. The disc's CD-Text titles and performer come along.
    bool readToc(CdToc& toc);
    // ReadCDAudioLBA: one frame at buffer.startFrame; false when it could not be read.
    bool readAudio(CdTrackBuffer& buffer);
    // CloseCDHandle: false when the drive could not be released.
    bool close();
    // What paranoia reported over this handle's reads.
    const ParanoiaCounts& paranoiaCounts() const { return counts_; }

private:
    CdHandle(CdDriveInfo drive, CdOpenOptions options, CdIo_t* cdio);
    bool ensureDisc();
    bool ensureParanoia();
    void trimSessionGap(CdToc& toc);
    void readCdText(CdToc& toc);

    CdDriveInfo drive_;
    CdOpenOptions options_;
    CdIo_t* cdio_ = nullptr;
    cdrom_drive_t* cdda_ = nullptr;
    cdrom_paranoia_t* paranoia_ = nullptr;
    std::int32_t paranoiaNext_ = -1; // the frame paranoia reads next
    std::int32_t discEnd_ = 0;       // one past the disc's last frame, for paranoia's reads
    ParanoiaCounts counts_;
};
