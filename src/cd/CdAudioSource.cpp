/*
 * Streams the chosen CD rows as one continuous run of 16-bit stereo frames. open makes the drive
 * handle, and the constructor sums the rows' lengths into the stream length. read maps the
 * position through blockOf to a disc block, fetches that block only when it differs from the
 * cached one, and copies from it. seek only moves the position, so the next read fetches whatever
 * block it lands in.
 */
#include "cd/CdAudioSource.h"

#include "cd/CdError.h"
#include "cd/CdHandle.h"

#include <algorithm>
#include <cstring>

// On failure, code and text come from this thread's last CD error.
std::unique_ptr<CdAudioSource> CdAudioSource::open(const CdDriveInfo& drive, std::vector<CdRow> rows, int& code,
                                                   std::string& text) {
    std::unique_ptr<CdHandle> handle = CdHandle::open(drive, CdOpenOptions{});
    if (!handle) {
        code = CdError::last();
        text = AkripErrorText().toStdString();
        return nullptr;
    }
    return std::unique_ptr<CdAudioSource>(new CdAudioSource(std::move(handle), std::move(rows)));
}

CdAudioSource::CdAudioSource(std::unique_ptr<CdHandle> handle, std::vector<CdRow> rows)
    : handle_(std::move(handle)), rows_(std::move(rows)), block_(kSamplesPerFrame * 2) {
    // Row lengths are in disc blocks: a row of 100 blocks adds 58,800 frames.
    for (const CdRow& row : rows_)
        totalFrames_ += static_cast<std::int64_t>(row.length) * kSamplesPerFrame;
}

CdAudioSource::~CdAudioSource() = default;

std::int32_t CdAudioSource::blockOf(std::int64_t at, int& within) const {
    // Frame 1000 is block 1, offset 412. Blocks are then counted off row by row: with rows of 2
    // and 5 blocks starting at 150 and 400, stream block 3 becomes disc block 401.
    std::int64_t block = at / kSamplesPerFrame;
    within = static_cast<int>(at % kSamplesPerFrame);
    for (const CdRow& row : rows_) {
        if (block < row.length)
            return row.start + static_cast<std::int32_t>(block);
        block -= row.length;
    }
    // Reached only past the rows' end, which read never asks for, since position stays below the
    // total.
    return -1;
}

std::size_t CdAudioSource::read(std::int16_t* frames, std::size_t maxFrames) {
    std::size_t done = 0;
    while (done < maxFrames && position_ < totalFrames_) {
        int within = 0;
        const std::int32_t address = blockOf(position_, within);
        if (address != blockAddress_) {
            CdTrackBuffer buffer;
            buffer.startFrame = address;
            handle_->readAudio(buffer); // a frame that cannot be read plays as silence
            std::memcpy(block_.data(), buffer.data.data() + buffer.dataOffset, CdHandle::kFrameBytes);
            blockAddress_ = address;
        }
        // Each pass stops at the block's end: asking for 200 frames at offset 500 takes 88 from
        // this block, and the loop fetches the next block for the rest.
        const std::size_t take = std::min<std::size_t>(maxFrames - done, static_cast<std::size_t>(kSamplesPerFrame - within));
        // Two int16 samples make one frame, hence the offsets of done*2 and within*2 and the copy
        // of take*4 bytes.
        std::memcpy(frames + done * 2, block_.data() + within * 2, take * 4);
        done += take;
        position_ += static_cast<std::int64_t>(take);
    }
    return done;
}

std::int64_t CdAudioSource::seek(std::int64_t frame) {
    // A negative target seeks to 0, and one past the end seeks to the length, where read returns
    // 0.
    position_ = std::clamp<std::int64_t>(frame, 0, totalFrames_);
    return position_;
}
