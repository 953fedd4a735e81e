/*
 * Reads a track straight from the drive into the scratch WAV file, with no offset correction and
 * no checksums, writing each frame as the drive answers it. It also maps result codes to the
 * messages shown to the user. rewriteWavHeader sets a WAV header to the file's real size, which a
 * read cut short by kEndOfDisc leaves out of step with its header.
 */
#include "cd/RipTrackToWav.h"

#include "cd/CdHandle.h"
#include "cd/ScratchFill.h"
#include "cd/WavHeader.h"

#include <QFile>

#include <cstdio>
#include <new>

namespace {

constexpr int kProgressFrames = 20;

} // namespace

QString RipResult::message(int result) {
    switch (result) {
    case kCannotOpen: return QStringLiteral("No se pudo abrir la unidad.");
    case kCannotClose: return QStringLiteral("No se pudo liberar la unidad.");
    case kNoMemory: return QStringLiteral("No hay memoria suficiente.");
    case kCannotCreate: return QStringLiteral("No se pudo crear el archivo.");
    // kOk and kEndOfDisc show no message.
    default: return {};
    }
}

int RipTrackToWav(const CdDriveInfo& drive, const QString& scratch, std::int32_t start, std::int32_t length,
                  bool isLastRow, RipTrackControl& control) {
    CdOpenOptions options;
    options.jitterCorrection = true;
    std::unique_ptr<CdHandle> handle = CdHandle::open(drive, options);
    if (!handle)
        return RipResult::kCannotOpen;
    CdTrackBuffer buffer;
    // The allocation failure is caught here, so the drive is still released before returning.
    try {
        buffer.data.resize(CdHandle::kFrameBytes);
    } catch (const std::bad_alloc&) {
        handle->close();
        return RipResult::kNoMemory;
    }
    std::FILE* file = std::fopen(QFile::encodeName(scratch).constData(), "wb");
    if (file == nullptr) {
        handle->close();
        return RipResult::kCannotCreate;
    }
    int result = RipResult::kOk;
    control.unreadable = 0;
    std::int64_t size = kWavHeaderSize;
    // The header promises length whole frames; a read ended early leaves it promising more data
    // than the file holds.
    bool writeFailed = !WriteWavHeader(file, static_cast<std::uint32_t>(length) * CdHandle::kFrameBytes);
    if (control.fill != nullptr && !writeFailed) {
        std::fflush(file);
        control.fill->grew(size);
    }
    QString shown;
    int countdown = kProgressFrames;
    for (std::int32_t frame = start; frame < start + length && !writeFailed; ++frame) {
        buffer.startFrame = frame;
        buffer.frameCount = 1;
        if (!handle->readAudio(buffer)) {
            if (isLastRow) {
                // Nothing after this frame is read: the row lacks the rest of its track.
                control.unreadable += start + length - frame;
                result = RipResult::kEndOfDisc;
                break;
            }
            ++control.unreadable;
        }
        // The byte count is the buffer.length that the handle reported, so a frame's bytes are not
        // padded to 2352 here.
        const auto bytes = static_cast<std::size_t>(buffer.length);
        writeFailed = std::fwrite(buffer.data.data() + buffer.dataOffset, 1, bytes, file) != bytes;
        size += static_cast<std::int64_t>(bytes);
        if (countdown == 0) {
            // length is above 0 whenever the loop runs; with length 300, frame start + 150 gives
            // "50.0 %".
            const QString text = QString::asprintf("%.1f %%", (frame - start) * (100.0 / length));
            if (text != shown && control.progress) {
                shown = text;
                control.progress(text);
            }
            if (control.fill != nullptr) {
                std::fflush(file);
                control.fill->grew(size);
            }
            if (control.stop != nullptr && control.stop->load())
                break;
            countdown = kProgressFrames;
        }
        --countdown;
    }
    writeFailed = std::fclose(file) != 0 || writeFailed;
    if (control.fill != nullptr)
        control.fill->finish(size);
    // A failed release replaces any earlier result, kEndOfDisc included.
    if (!handle->close())
        result = RipResult::kCannotClose;
    // A full disk is a file that cannot be written, as far as the row is concerned.
    if (writeFailed && result == RipResult::kOk)
        result = RipResult::kCannotCreate;
    return result;
}

bool rewriteWavHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    // A file shorter than a header is left untouched and reported as a failure.
    if (size < kWavHeaderSize)
        return false;
    QByteArray header = wavHeader(static_cast<std::uint32_t>(size - kWavHeaderSize));
    // Only the first 44 bytes are rewritten; the samples behind them stay as they are.
    return file.seek(0) && file.write(header) == kWavHeaderSize;
}
