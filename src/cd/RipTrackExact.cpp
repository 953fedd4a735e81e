/*
 * Reads a track exactly, frame by frame, through a RipSource. readPass makes one read: it shifts
 * the track by the drive's offset, feeds every sample to TrackChecksums and, on the copy, writes
 * it to the scratch WAV that a ScratchFill lets an encoder follow. RipTrackExact runs the passes:
 * a lone copy, or copy and check pairs until their CRC32s agree or the retries run out. It gathers
 * the CRCs, paranoia counts and the copy's AccurateRip sums into the report, with one progress
 * text carried across every pass.
 */
#include "cd/RipTrackExact.h"

#include "cd/ScratchFill.h"
#include "cd/TrackChecksums.h"
#include "cd/WavHeader.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr std::int64_t kFrameSamples = TrackChecksums::kFramesPerSector; // sample frames in a disc frame
constexpr int kProgressFrames = 20;

// Rounds toward minus infinity, so samples before the disc's start fall in frame −1 and not 0:
// floorDiv(−1, 588) = −((1 + 587) / 588) = −1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr)
            std::fclose(f);
    }
};

// One read of the track: what it gave and how it ended.
struct PassResult {
    int result = RipResult::kOk;
    std::uint32_t crc = 0;
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    int peak = 0;
    ParanoiaCounts counts;
    // Only frames whose read returned false; frames outside the disc are silence without a read
    // and are not counted.
    int unreadable = 0;
};

// Where a read stands in the progress of the whole track (its reads one after the other).
struct ProgressSpan {
    double from = 0;
    double width = 100;
};

PassResult readPass(const CdDriveInfo& drive, const RipPass& pass, const QString* scratch, std::int32_t start,
                    std::int32_t length, const ExactReadSettings& settings, RipTrackControl& control,
                    const ProgressSpan& span, QString& shown) {
    PassResult out;
    const RipSourceOpener& open = settings.open ? settings.open : RipSourceOpener(openRipSource);
    std::unique_ptr<RipSource> source = open(drive, pass);
    if (!source) {
        out.result = RipResult::kCannotOpen;
        return out;
    }
    std::unique_ptr<std::FILE, FileCloser> file;
    // Only the copy pass has a scratch file, so the check pass never moves the encoder's fill.
    ScratchFill* fill = scratch != nullptr ? control.fill : nullptr;
    bool writeFailed = false;
    std::int64_t size = kWavHeaderSize;
    if (scratch != nullptr) {
        file.reset(std::fopen(QFile::encodeName(*scratch).constData(), "wb"));
        if (!file) {
            source->close();
            out.result = RipResult::kCannotCreate;
            return out;
        }
        // The header states length × 2352 data bytes up front; the loop writes exactly that many,
        // because end − first is length × 588 sample frames of 4 bytes each.
        writeFailed = !WriteWavHeader(file.get(), static_cast<std::uint32_t>(length) * CdHandle::kFrameBytes);
        if (fill != nullptr && !writeFailed) {
            std::fflush(file.get());
            // The header alone is announced, so an encoder can start on it before any sample
            // arrives.
            fill->grew(size);
        }
    }

    // The track's samples on the disc, moved by the drive's offset.
    const std::int64_t first = static_cast<std::int64_t>(start) * kFrameSamples + settings.offset;
    const std::int64_t end = first + static_cast<std::int64_t>(length) * kFrameSamples;
    // With start 100 and offset +6, first is 58806 and end is 58806 + length × 588, so frames 100
    // to 100 + length are read: one extra disc frame, of which only the first 6 samples are kept.
    const std::int64_t firstFrame = floorDiv(first, kFrameSamples);
    const std::int64_t lastFrame = floorDiv(end - 1, kFrameSamples);
    // At least 1, so the progress division never divides by zero.
    const double frames = static_cast<double>(std::max<std::int64_t>(1, lastFrame - firstFrame + 1));
    TrackChecksums sums(end - first, settings.firstTrack, settings.lastTrack);
    std::array<unsigned char, CdHandle::kFrameBytes> data{};
    int countdown = kProgressFrames;
    // The length test matters with an offset: for length 0 and offset +6, firstFrame equals
    // lastFrame and one frame would otherwise be read.
    for (std::int64_t frame = firstFrame; frame <= lastFrame && length > 0 && !writeFailed; ++frame) {
        // Frames before the disc's start or from discEnd on are silence, not reads, and are never
        // counted as unreadable.
        if (frame < 0 || frame >= settings.discEnd) {
            data.fill(0);
        } else if (!source->read(static_cast<std::int32_t>(frame), data.data())) {
            ++out.unreadable;
        }
        const std::int64_t at = frame * kFrameSamples;
        const std::int64_t from = std::max(first, at);
        const std::int64_t to = std::min(end, at + kFrameSamples);
        // 4 bytes per stereo 16-bit sample frame. In the +6 example the first frame keeps bytes 24
        // to 2351 and the last frame keeps bytes 0 to 23.
        const unsigned char* bytes = data.data() + (from - at) * 4;
        const auto count = static_cast<std::size_t>((to - from) * 4);
        sums.add(bytes, count);
        if (file) {
            writeFailed = std::fwrite(bytes, 1, count, file.get()) != count;
            size += static_cast<std::int64_t>(count);
        }
        // The first progress point comes at the 21st frame, then every 20 frames after it.
        if (countdown == 0) {
            // done is the share of frames before this one, placed inside the pass's span: halfway
            // through the check pass gives 50 + 50 × 0.5 = 75 %.
            const double done = static_cast<double>(frame - firstFrame) / frames;
            const QString text = QString::asprintf("%.1f %%", span.from + span.width * done);
            // shown lives across passes, so the same text is not sent twice, even when a new pass
            // begins.
            if (text != shown && control.progress) {
                shown = text;
                control.progress(text);
            }
            // The flush comes before grew, so the encoder never hears of bytes still sitting in
            // the stdio buffer.
            if (fill != nullptr) {
                std::fflush(file.get());
                fill->grew(size);
            }
            // The stop flag is only looked at here, so a stop can take effect up to 20 frames
            // late.
            if (control.stop != nullptr && control.stop->load())
                break;
            countdown = kProgressFrames;
        }
        --countdown;
    }
    if (file)
        writeFailed = std::fclose(file.release()) != 0 || writeFailed;
    // finish is told even after a failure or a stop, so an encoder blocked in waitFor always
    // wakes.
    if (fill != nullptr)
        fill->finish(size);
    out.counts = source->counts();
    // A close failure takes the result first; a write failure only replaces kOk.
    if (!source->close())
        out.result = RipResult::kCannotClose;
    if (writeFailed && out.result == RipResult::kOk)
        out.result = RipResult::kCannotCreate;
    // The checksums cover only the samples added before the loop ended, stopped or not.
    out.crc = sums.crc32();
    out.v1 = sums.accurateRipV1();
    out.v2 = sums.accurateRipV2();
    out.peak = sums.peak();
    return out;
}

} // namespace

int RipTrackExact(const CdDriveInfo& drive, const QString& scratch, std::int32_t start, std::int32_t length,
                  const ExactReadSettings& settings, RipTrackControl& control, ExactReadReport& report) {
    report = ExactReadReport{};
    report.counted = true;
    control.unreadable = 0;
    // Verifying with retries 3 gives 4 attempts of a copy and a check each, up to 8 reads;
    // negative retries count as 0.
    const int attempts = settings.verify ? 1 + std::max(0, settings.retries) : 1;
    const double width = settings.verify ? 50.0 : 100.0;
    QString shown;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const PassResult copy = readPass(drive, RipPass{false, attempt}, &scratch, start, length, settings,
                                         control, ProgressSpan{0, width}, shown);
        report.counts += copy.counts;
        report.crcs.push_back(copy.crc);
        // The sums, peak and unreadable count follow the latest copy, the one left in the scratch
        // file, while crcs and counts accumulate over every read.
        report.accurateRipV1 = copy.v1;
        report.accurateRipV2 = copy.v2;
        report.peak = copy.peak;
        control.unreadable = copy.unreadable;
        const bool stopped = control.stop != nullptr && control.stop->load();
        if (copy.result != RipResult::kOk || stopped || !settings.verify)
            return copy.result;
        const PassResult check = readPass(drive, RipPass{true, attempt}, nullptr, start, length, settings,
                                          control, ProgressSpan{width, width}, shown);
        report.counts += check.counts;
        report.crcs.push_back(check.crc);
        // A check whose drive could not be released still counts: its CRC is compared, and
        // kCannotClose is answered only if the pair agrees.
        if (check.result != RipResult::kOk && check.result != RipResult::kCannotClose)
            return check.result;
        if (control.stop != nullptr && control.stop->load())
            return check.result;
        if (check.crc == copy.crc) {
            report.verified = true;
            return check.result;
        }
    }
    // Every pair disagreed: the answer is still kOk, so the caller keeps the last copy, and
    // mismatch carries the disagreement to the log.
    report.mismatch = true;
    return RipResult::kOk;
}
