#include "cd/EncodeWavToMp3.h"

#include "cd/ScratchFill.h"
#include "cd/WavHeader.h"
#include "common/AtomicFile.h"
#include "common/ErrorDJ.h"

#include <QFile>

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBitRates[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kFramesPerChunk = 1152;                     // one MPEG-1 Layer III frame of samples
constexpr std::int64_t kChunkBytes = kFramesPerChunk * 4; // 16-bit stereo
constexpr int kProgressChunks = 10;

// Closes whatever is open, also when an error leaves the routine; an MP3 never finished is removed, so
// what a failure leaves is the old file, if there was one.
struct Session {
    int in = -1;
    int out = -1;
    QByteArray unfinished;
    lame_global_flags* lame = nullptr;
    ~Session() {
        if (lame != nullptr)
            lame_close(lame);
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        if (!unfinished.isEmpty())
            ::unlink(unfinished.constData());
    }
};

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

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

// LAME keeps some quantiser tables in globals and fills them again each time an encoder is set up (with the
// same numbers). Encoders run on several threads at once: setting one up takes this lock alone, encoding and
// flushing take it shared, so no encoder reads those tables while another writes them.
std::shared_mutex& lameTables() {
    static std::shared_mutex tables;
    return tables;
}

lame_global_flags* makeEncoder(int calidad) {
    lame_global_flags* lame = lame_init();
    if (lame == nullptr)
        return nullptr;
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, bitRateForQuality(calidad));
    lame_set_quality(lame, 2);
    lame_set_copyright(lame, 1);
    lame_set_original(lame, 1);
    lame_set_error_protection(lame, 0);
    lame_set_extension(lame, 0);
    lame_set_emphasis(lame, 0);
    lame_set_bWriteVbrTag(lame, 0);
    std::unique_lock tables(lameTables());
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return nullptr;
    }
    return lame;
}

} // namespace

int bitRateForQuality(int calidad) { return kBitRates[std::clamp(calidad, 0, 13)]; }

EncodeEnd EncodeWavToMp3(const QString& wav, const QString& mp3, int calidad, EncodeControl& control) {
    Session s;
    // A file still being written: wait for its header, and take its size from what the header declares.
    std::int64_t size = 0;
    bool complete = true;
    if (control.fill != nullptr) {
        size = control.fill->waitFor(kWavHeaderSize, complete);
        if (size < kWavHeaderSize)
            return EncodeEnd::NoInput;
    }
    s.in = ::open(QFile::encodeName(wav).constData(), O_RDONLY | O_CLOEXEC);
    if (s.in < 0)
        return EncodeEnd::NoInput;
    if (control.fill == nullptr) {
        struct stat info {};
        if (::fstat(s.in, &info) != 0)
            raiseError(QStringLiteral("Error de lectura"));
        size = info.st_size;
    } else if (!complete) {
        unsigned char header[kWavHeaderSize];
        if (readAll(s.in, header, kWavHeaderSize, 0) != kWavHeaderSize)
            raiseError(QStringLiteral("Error de lectura"));
        std::uint32_t declared = 0;
        std::memcpy(&declared, header + 40, 4); // little-endian, as this machine
        size = kWavHeaderSize + static_cast<std::int64_t>(declared);
    }
    // The MP3 is written beside its final name and moved there once finished: a crash half-way never
    // leaves a shorter file that passes for the whole track.
    const QString partial = unfinishedPath(mp3);
    s.out = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (s.out < 0)
        return EncodeEnd::NoOutput;
    s.unfinished = QFile::encodeName(partial);
    s.lame = makeEncoder(calidad);
    if (s.lame == nullptr) {
        // The empty MP3 of a refused encoder is what the caller finds.
        ::close(std::exchange(s.out, -1));
        if (moveIntoPlace(partial, mp3))
            s.unfinished.clear();
        return EncodeEnd::InitFailed;
    }

    std::vector<unsigned char> input(static_cast<std::size_t>(kChunkBytes));
    std::vector<unsigned char> output(static_cast<std::size_t>(kFramesPerChunk * 5 / 4 + 7200));
    const auto* samples = reinterpret_cast<const short*>(input.data());
    // The header is not audio: the encoding starts at the data.
    std::int64_t pos = std::min<std::int64_t>(kWavHeaderSize, size);
    int countdown = kProgressChunks;
    QString shown;
    bool stopped = false;
    while (pos < size) {
        std::int64_t n = kChunkBytes;
        if (pos + n >= size) {
            std::memset(input.data(), 0, input.size());
            n = size - pos;
        }
        if (!complete) {
            const std::int64_t there = control.fill->waitFor(pos + n, complete);
            if (complete && there < size) { // the reading ended early: the file is as long as it got
                size = there;
                continue;
            }
        }
        if (readAll(s.in, input.data(), n, pos) != n)
            raiseError(QStringLiteral("Error de lectura"));
        const int frames = static_cast<int>(n / 4);
        int made = 0;
        {
            std::shared_lock tables(lameTables());
            made = lame_encode_buffer_interleaved(s.lame, const_cast<short*>(samples), frames, output.data(),
                                                  static_cast<int>(output.size()));
        }
        if (made < 0)
            raiseError(QStringLiteral("Error de codificación"));
        if (!writeAll(s.out, output.data(), static_cast<std::size_t>(made)))
            raiseError(QStringLiteral("Error de escritura"));
        pos += n;
        if (countdown == 0) {
            const double dataBytes = static_cast<double>(std::max<std::int64_t>(1, size - kWavHeaderSize));
            const QString text = QString::asprintf("%.1f %%", static_cast<double>(pos - kWavHeaderSize) * (100.0 / dataBytes));
            if (text != shown && control.progress) {
                shown = text;
                control.progress(text);
            }
            countdown = kProgressChunks;
            if (control.stop != nullptr && control.stop->load()) {
                stopped = true;
                break;
            }
        }
        --countdown;
    }
    int made = 0;
    {
        std::shared_lock tables(lameTables());
        made = lame_encode_flush(s.lame, output.data(), static_cast<int>(output.size()));
    }
    if (made < 0)
        raiseError(QStringLiteral("Error al terminar la codificación"));
    if (made > 0 && !writeAll(s.out, output.data(), static_cast<std::size_t>(made)))
        raiseError(QStringLiteral("Error al vaciar el buffer de escritura"));
    if (::fdatasync(s.out) != 0 || ::close(std::exchange(s.out, -1)) != 0)
        raiseError(QStringLiteral("Error al vaciar el buffer de escritura"));
    if (!moveIntoPlace(partial, mp3))
        raiseError(QStringLiteral("Error al crear mp3"));
    s.unfinished.clear();
    return stopped ? EncodeEnd::Stopped : EncodeEnd::Done;
}
