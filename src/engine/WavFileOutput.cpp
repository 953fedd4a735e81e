#include "engine/WavFileOutput.h"

#include "common/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

WavFileOutput::~WavFileOutput() { end(); }

bool WavFileOutput::begin(int rate, std::string& error) {
    end();
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Written beside the destination and moved there when complete: a crash leaves no WAV under the
    // destination's name whose header claims a whole file.
    unfinished_ = QFile::encodeName(unfinishedPath(QFile::decodeName(path_.c_str()))).toStdString();
    // Opened here, as libsndfile would, so that the descriptor is at hand for early write-back.
    fd_ = ::open(unfinished_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    file_ = fd_ >= 0 ? sf_open_fd(fd_, SFM_WRITE, &info, SF_TRUE) : nullptr;
    if (file_ == nullptr) {
        error = "No se puede crear el archivo WAV " + path_ + ": " +
                (fd_ >= 0 ? sf_strerror(nullptr) : std::strerror(errno));
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return false;
    }
    healthy_ = true;
    flushedTo_ = 0;
    return true;
}

void WavFileOutput::startWriteBack() {
    // The disk starts on what is written while decoding goes on, so the flush at the end has little left
    // to wait for: without it, closing a long file stalls on the whole file's write-back.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at - flushedTo_ >= kWriteBackStep) {
        ::sync_file_range(fd_, flushedTo_, at - flushedTo_, SYNC_FILE_RANGE_WRITE);
        flushedTo_ = at;
    }
}

std::size_t WavFileOutput::write(const std::int16_t* frames, std::size_t count) {
    if (file_ != nullptr && healthy_) {
        const sf_count_t done = sf_writef_short(file_, frames, static_cast<sf_count_t>(count));
        if (done != static_cast<sf_count_t>(count))
            healthy_ = false;
        startWriteBack();
    }
    written_ += count;
    return count;
}

void WavFileOutput::end() {
    if (file_ == nullptr)
        return;
    if (healthy_)
        sf_write_sync(file_);
    healthy_ = sf_close(file_) == 0 && healthy_; // closes fd_ too
    file_ = nullptr;
    fd_ = -1;
    // A file that could not be written whole is dropped: the destination keeps what it held before.
    if (!healthy_ || !moveIntoPlace(QFile::decodeName(unfinished_.c_str()), QFile::decodeName(path_.c_str()))) {
        healthy_ = false;
        ::unlink(unfinished_.c_str());
    }
}
