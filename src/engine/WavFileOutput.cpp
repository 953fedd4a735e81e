#include "engine/WavFileOutput.h"

#include "common/AtomicFile.h"

#include <QFile>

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
    file_ = sf_open(unfinished_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        error = "No se puede crear el archivo WAV " + path_ + ": " + sf_strerror(nullptr);
        return false;
    }
    healthy_ = true;
    return true;
}

std::size_t WavFileOutput::write(const std::int16_t* frames, std::size_t count) {
    if (file_ != nullptr && healthy_) {
        const sf_count_t done = sf_writef_short(file_, frames, static_cast<sf_count_t>(count));
        if (done != static_cast<sf_count_t>(count))
            healthy_ = false;
    }
    written_ += count;
    return count;
}

void WavFileOutput::end() {
    if (file_ == nullptr)
        return;
    if (healthy_)
        sf_write_sync(file_);
    healthy_ = sf_close(file_) == 0 && healthy_;
    file_ = nullptr;
    // A file that could not be written whole is dropped: the destination keeps what it held before.
    if (!healthy_ || !moveIntoPlace(QFile::decodeName(unfinished_.c_str()), QFile::decodeName(path_.c_str()))) {
        healthy_ = false;
        ::unlink(unfinished_.c_str());
    }
}
