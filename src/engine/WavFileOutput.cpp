#include "engine/WavFileOutput.h"

#include <sndfile.h>

WavFileOutput::~WavFileOutput() { end(); }

bool WavFileOutput::begin(int rate, std::string& error) {
    end();
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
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
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
}
