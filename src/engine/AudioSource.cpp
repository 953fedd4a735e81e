#include "engine/AudioSource.h"

#include "engine/Mpg123Source.h"
#include "engine/SndfileSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Containers libsndfile reads; anything else is tried as an MPEG audio stream.
bool looksLikeSndfile(const unsigned char* head, std::size_t size) {
    auto starts = [&](const char* magic) {
        const std::size_t n = std::strlen(magic);
        return size >= n && std::memcmp(head, magic, n) == 0;
    };
    return starts("RIFF") || starts("RIFX") || starts("RF64") || starts("OggS") || starts("fLaC") ||
           starts("FORM") || starts("caff") || starts(".snd");
}

} // namespace

std::unique_ptr<AudioSource> AudioSource::open(const std::string& path, int& code, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = kCannotOpen;
        text = "Cannot open the file: " + std::string(std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    unsigned char head[16] = {};
    ssize_t got = -1;
    const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (isFile)
        got = ::read(fd, head, sizeof head);
    const int readError = errno;
    ::close(fd);
    if (!isFile) {
        code = kCannotOpen;
        text = "Cannot open the file: not a regular file";
        return nullptr;
    }
    if (got < 0) {
        code = kCannotOpen;
        text = "Cannot read the file: " + std::string(std::strerror(readError));
        return nullptr;
    }
    if (info.st_size == 0) {
        code = kEmpty;
        text = "The file is empty";
        return nullptr;
    }
    if (looksLikeSndfile(head, static_cast<std::size_t>(got)))
        return SndfileSource::open(path, code, text);
    return Mpg123Source::open(path, code, text);
}
