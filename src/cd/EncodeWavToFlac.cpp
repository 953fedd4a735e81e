/*
 * Encodes a WAV file's audio to FLAC in chunks of 4608 frames, optionally following a file that is
 * still being filled, reporting progress and obeying a stop flag through EncodeControl. Session
 * holds every resource, so an early return or a raised error closes the input, deletes the encoder
 * and comment block, and unlinks the unfinished FLAC. The output is written under
 * unfinishedPath(flac), finished, synced to disk and only then moved over the final name.
 */
#include "cd/EncodeWavToFlac.h"

#include "cd/ScratchFill.h"
#include "cd/WavHeader.h"
#include "common/AtomicFile.h"
#include "common/ErrorDJ.h"

#include <QFile>

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFramesPerChunk = 4608;                     // a FLAC block at level 5
constexpr std::int64_t kChunkBytes = kFramesPerChunk * 4; // 16-bit stereo
// Chunks between one progress report and stop check and the next.
constexpr int kProgressChunks = 10;

// Closes whatever is open, also when an error leaves the routine; a FLAC never finished is removed.
struct Session {
    int in = -1;
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* comments = nullptr;
    // Set only once the encoder has opened the partial file, and cleared after the move, so the
    // destructor removes nothing that was finished.
    QByteArray unfinished;
    ~Session() {
        if (encoder != nullptr)
            FLAC__stream_encoder_delete(encoder); // finishes it first when still open
        if (comments != nullptr)
            FLAC__metadata_object_delete(comments);
        if (in >= 0)
            ::close(in);
        if (!unfinished.isEmpty())
            ::unlink(unfinished.constData());
    }
};

// Reads size bytes at offset at, retrying on EINTR; returns fewer on end of file or error, and
// each caller treats a short count as a failure.
std::int64_t readAll(int fd, unsigned char* data, std::int64_t size, std::int64_t at) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, static_cast<std::size_t>(size - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Tags with empty values, a track number of 0 or less, and any pair libFLAC rejects are left out;
// appending without copying hands each entry's storage to the block.
FLAC__StreamMetadata* commentBlock(const FlacTags& tags) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (block == nullptr)
        return nullptr;
    auto add = [&](const char* name, const QString& value) {
        if (value.isEmpty())
            return;
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name,
                                                                           value.toUtf8().constData()))
            FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/false);
    };
    add("TITLE", tags.title);
    add("ARTIST", tags.artist);
    add("ALBUM", tags.album);
    add("TRACKNUMBER", tags.track > 0 ? QString::number(tags.track) : QString());
    return block;
}

} // namespace

EncodeEnd EncodeWavToFlac(const QString& wav, const QString& flac, const FlacTags& tags,
                          EncodeControl& control) {
    Session s;
    // A file still being written: wait for its header, and take its size from what the header declares.
    std::int64_t size = 0;
    // Starts true, so without a fill nothing is ever waited for.
    bool complete = true;
    if (control.fill != nullptr) {
        size = control.fill->waitFor(kWavHeaderSize, complete);
        if (size < kWavHeaderSize)
            return EncodeEnd::NoInput;
    }
    s.in = ::open(QFile::encodeName(wav).constData(), O_RDONLY | O_CLOEXEC);
    if (s.in < 0)
        return EncodeEnd::NoInput;
    unsigned char header[kWavHeaderSize];
    // The header is read in every case, though its declared length matters only while the fill is
    // incomplete.
    if (readAll(s.in, header, kWavHeaderSize, 0) != kWavHeaderSize)
        return EncodeEnd::NoInput;
    std::uint32_t declared = 0;
    std::memcpy(&declared, header + 40, 4); // little-endian, as this machine
    // Without a fill, the size is that of the file on disk.
    if (control.fill == nullptr) {
        struct stat info {};
        if (::fstat(s.in, &info) != 0)
            raiseError(QStringLiteral("Error de lectura"));
        size = info.st_size;
    } else if (!complete) {
        // While still filling, the length comes from the data size the header declares in bytes 40
        // to 43.
        size = kWavHeaderSize + static_cast<std::int64_t>(declared);
    }
    // Trailing bytes short of a whole 4-byte frame are dropped: a size of 44 + 1001 becomes 44 +
    // 1000.
    size = kWavHeaderSize + (size - kWavHeaderSize) / 4 * 4; // whole sample frames only

    const QString partial = unfinishedPath(flac);
    s.encoder = FLAC__stream_encoder_new();
    s.comments = commentBlock(tags);
    if (s.encoder == nullptr || s.comments == nullptr)
        raiseError(QStringLiteral("No hay memoria suficiente."));
    FLAC__StreamEncoder* e = s.encoder;
    bool set = FLAC__stream_encoder_set_channels(e, 2) && FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
               FLAC__stream_encoder_set_sample_rate(e, 44100) &&
               FLAC__stream_encoder_set_compression_level(e, kFlacLevel) &&
               FLAC__stream_encoder_set_total_samples_estimate(
                   e, static_cast<FLAC__uint64>((size - kWavHeaderSize) / 4));
    FLAC__StreamMetadata* blocks[] = {s.comments};
    // libFLAC keeps the pointer, not a copy, so the block must stay alive until finishing; Session
    // deletes it only at the end.
    set = set && FLAC__stream_encoder_set_metadata(e, blocks, 1);
    if (!set)
        return EncodeEnd::InitFailed;
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_file(e, QFile::encodeName(partial).constData(), nullptr, nullptr);
    // An I/O state at init means the partial file could not be created, so NoOutput; any other
    // refusal is InitFailed.
    if (init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) {
        if (FLAC__stream_encoder_get_state(e) == FLAC__STREAM_ENCODER_IO_ERROR)
            return EncodeEnd::NoOutput;
        return EncodeEnd::InitFailed;
    }
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return EncodeEnd::InitFailed;
    s.unfinished = QFile::encodeName(partial);

    std::vector<unsigned char> input(static_cast<std::size_t>(kChunkBytes));
    std::vector<FLAC__int32> samples(static_cast<std::size_t>(kFramesPerChunk) * 2);
    std::int64_t pos = kWavHeaderSize;
    int countdown = kProgressChunks;
    QString shown;
    bool stopped = false;
    while (pos < size) {
        // The last chunk may be short, and it is still a whole number of frames because size was
        // rounded to 4.
        const std::int64_t n = std::min(kChunkBytes, size - pos);
        if (!complete) {
            const std::int64_t there = control.fill->waitFor(pos + n, complete);
            // If the fill ends with 20046 bytes, size becomes 44 + 20000 = 20044 and the loop
            // recomputes n, or ends once pos has reached the new size.
            if (complete && there < size) { // the reading ended early: the file is as long as it got
                size =
                    kWavHeaderSize + (std::max<std::int64_t>(there, kWavHeaderSize) - kWavHeaderSize) / 4 * 4;
                continue;
            }
        }
        if (readAll(s.in, input.data(), n, pos) != n)
            raiseError(QStringLiteral("Error de lectura"));
        const std::size_t values = static_cast<std::size_t>(n / 2);
        for (std::size_t i = 0; i < values; ++i)
            samples[i] = static_cast<std::int16_t>(input[2 * i] | input[2 * i + 1] << 8);
        // The encoder counts frames, that is, samples per channel: half the interleaved values.
        if (!FLAC__stream_encoder_process_interleaved(e, samples.data(), static_cast<unsigned>(values / 2)))
            raiseError(QStringLiteral("Error de codificación"));
        pos += n;
        // The countdown starts at 10 and drops after this test, so the first report comes after
        // the 11th chunk and then after every 10.
        if (countdown == 0) {
            const double dataBytes = static_cast<double>(std::max<std::int64_t>(1, size - kWavHeaderSize));
            const QString text =
                QString::asprintf("%.1f %%", static_cast<double>(pos - kWavHeaderSize) * (100.0 / dataBytes));
            if (text != shown && control.progress) {
                shown = text;
                control.progress(text);
            }
            countdown = kProgressChunks;
            // The stop flag is tested only here; a stopped encoding is still finished and moved
            // into place, leaving a shorter, valid FLAC.
            if (control.stop != nullptr && control.stop->load()) {
                stopped = true;
                break;
            }
        }
        --countdown;
    }
    // Finishing writes the last frames and the MD5 of the audio into the stream's first block.
    if (!FLAC__stream_encoder_finish(e))
        raiseError(QStringLiteral("Error al vaciar el buffer de escritura"));
    // The encoder closed its own file when finishing, so the partial file is opened again only to
    // sync its data before the rename.
    const int out = ::open(s.unfinished.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = out >= 0 && ::fdatasync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (!synced)
        raiseError(QStringLiteral("Error al vaciar el buffer de escritura"));
    if (!moveIntoPlace(partial, flac))
        raiseError(QStringLiteral("Error al crear flac"));
    // Cleared so the destructor does not unlink the path, which now names nothing.
    s.unfinished.clear();
    return stopped ? EncodeEnd::Stopped : EncodeEnd::Done;
}
