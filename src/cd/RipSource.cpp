/*
 * Adapts a CdHandle to RipSource by reading one frame per call into a buffer reused across calls.
 * openRipSource always turns jitter correction on, and turns paranoia's full checking on only for
 * the verifying pass.
 */
#include "cd/RipSource.h"

#include <algorithm>
#include <cstring>

namespace {

class DriveSource : public RipSource {
public:
    explicit DriveSource(std::unique_ptr<CdHandle> handle) : handle_(std::move(handle)) {
        // The buffer is sized for one frame once, here, and each read points it at a single frame.
        buffer_.data.resize(CdHandle::kFrameBytes);
    }
    bool read(std::int32_t frame, unsigned char* data) override {
        buffer_.startFrame = frame;
        buffer_.frameCount = 1;
        const bool ok = handle_->readAudio(buffer_);
        // A jitter-corrected read always answers a whole frame; anything shorter is padded with silence.
        const int length = std::min(buffer_.length, CdHandle::kFrameBytes);
        // The audio starts at dataOffset inside the buffer, not at its beginning.
        std::memcpy(data, buffer_.data.data() + buffer_.dataOffset, static_cast<std::size_t>(length));
        std::memset(data + length, 0, static_cast<std::size_t>(CdHandle::kFrameBytes - length));
        // data is filled, read bytes then zeros, whichever way the read went, so the caller always
        // gets a whole frame.
        return ok;
    }
    ParanoiaCounts counts() const override { return handle_->paranoiaCounts(); }
    bool close() override { return handle_->close(); }

private:
    std::unique_ptr<CdHandle> handle_;
    CdTrackBuffer buffer_;
};

} // namespace

std::unique_ptr<RipSource> openRipSource(const CdDriveInfo& drive, const RipPass& pass) {
    CdOpenOptions options;
    options.jitterCorrection = true;
    options.fullParanoia = pass.verify;
    std::unique_ptr<CdHandle> handle = CdHandle::open(drive, options);
    if (!handle)
        return nullptr;
    return std::make_unique<DriveSource>(std::move(handle));
}
