#include "engine/Mpg123Source.h"

#include "engine/BufferedFile.h"

#include <mpg123.h>

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// An ID3v2 header whose tag would end past the end of the file: libmpg123 would skip the whole file as tag.
bool hasDamagedId3v2(int fd) {
    unsigned char h[10];
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || h[0] != 'I' ||
        h[1] != 'D' || h[2] != '3')
        return false;
    const off_t size = (off_t(h[6] & 0x7f) << 21) | (off_t(h[7] & 0x7f) << 14) | (off_t(h[8] & 0x7f) << 7) |
                       off_t(h[9] & 0x7f);
    return 10 + size > st.st_size;
}

ssize_t readBuffered(void* file, void* to, std::size_t size) { return static_cast<BufferedFile*>(file)->read(to, size); }
off_t seekBuffered(void* file, off_t offset, int whence) { return static_cast<BufferedFile*>(file)->seek(offset, whence); }

} // namespace

Mpg123Source::~Mpg123Source() {
    if (handle_ != nullptr) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

std::unique_ptr<AudioSource> Mpg123Source::open(const std::string& path, int& code, std::string& text) {
    initLibrary();
    std::unique_ptr<Mpg123Source> source(new Mpg123Source);
    int error = MPG123_OK;
    source->handle_ = mpg123_new(nullptr, &error);
    mpg123_handle* handle = source->handle_;
    if (handle == nullptr) {
        code = AudioSource::kUndecodable;
        text = "No se puede iniciar el decodificador MPEG";
        return nullptr;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Always 16-bit signed samples, at whatever rate and channel count the stream has.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // The file is read through a buffer of our own: libmpg123 reads it in pieces of a few bytes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool damagedTag = hasDamagedId3v2(fd);
        source->file_ = std::make_unique<BufferedFile>(fd);
        if (damagedTag) {
            // The decoder then searches the tag's bytes for the first frame, however far it is.
            source->file_->hideFirstBytes(3);
            mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0);
        }
    }
    if (!source->file_ || mpg123_replace_reader_handle(handle, readBuffered, seekBuffered, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, source->file_.get()) != MPG123_OK) {
        code = AudioSource::kCannotOpen;
        text = "No se puede abrir el archivo";
        return nullptr;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
        code = AudioSource::kUndecodable;
        text = "No es un archivo de audio, o está demasiado dañado para reproducirse";
        return nullptr;
    }
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
    const off_t firstFrame = std::max<off_t>(0, mpg123_framepos(handle)); // after any ID3v2 tag
    // An exact length and sample-accurate seeking need the frame index of the whole file.
    mpg123_scan(handle);
    const off_t frames = mpg123_framelength(handle);
    mpg123_frameinfo info {};
    mpg123_info(handle, &info);
    // Random bytes can hold a few headers that look valid; the frames of a real constant-bit-rate
    // stream fill most of the file after its leading tag.
    struct stat st {};
    const bool sparse = ::stat(path.c_str(), &st) == 0 && info.vbr == MPG123_CBR && info.bitrate > 0 &&
                        static_cast<double>(mpg123_length(handle)) / static_cast<double>(rate) * info.bitrate * 125.0 <
                            0.25 * static_cast<double>(st.st_size - firstFrame);
    if (frames <= 0 || sparse) {
        code = AudioSource::kUndecodable;
        text = "No es un archivo de audio: no contiene sonido MPEG";
        return nullptr;
    }
    source->rate_ = static_cast<int>(rate);
    source->channels_ = channels;
    source->length_ = std::max<off_t>(0, mpg123_length(handle));
    if (mpg123_seek(handle, 0, SEEK_SET) < 0) {
        code = AudioSource::kUndecodable;
        text = "El archivo está demasiado dañado para reproducirse";
        return nullptr;
    }
    return source;
}

std::size_t Mpg123Source::read(std::int16_t* frames, std::size_t maxFrames) {
    if (ended_ || maxFrames == 0)
        return 0;
    std::int16_t* target = frames;
    std::size_t bytesWanted = maxFrames * 4;
    if (channels_ == 1) {
        mono_.resize(maxFrames);
        target = mono_.data();
        bytesWanted = maxFrames * 2;
    }
    std::size_t total = 0;
    int failures = 0;
    while (total == 0) {
        std::size_t done = 0;
        const int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(target), bytesWanted, &done);
        total = done;
        if (result == MPG123_DONE) {
            if (done == 0)
                ended_ = true;
            break;
        }
        if (result == MPG123_NEW_FORMAT || result == MPG123_OK)
            continue;
        // A damaged frame: the decoder resynchronises on the next call; give up only when it cannot.
        if (done == 0 && ++failures > 64) {
            ended_ = true;
            break;
        }
    }
    const std::size_t count = channels_ == 1 ? total / 2 : total / 4;
    if (channels_ == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            frames[2 * i] = mono_[i];
            frames[2 * i + 1] = mono_[i];
        }
    }
    return count;
}

std::int64_t Mpg123Source::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_ > 0 ? length_ : frame);
    const off_t reached = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    ended_ = false;
    return reached < 0 ? 0 : static_cast<std::int64_t>(reached);
}
