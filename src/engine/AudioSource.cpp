/*
 * Chooses a decoder for a path by sniffing its first bytes: containers libsndfile knows go to
 * SndfileSource, everything else to Mpg123Source. Open failures, non-regular files, read errors
 * and empty files become an error code and a message before any decoder is tried.
 */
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
    // A head shorter than the magic cannot match: a 3-byte file starting RIF is not taken as RIFF.
    auto starts = [&](const char* magic) {
        const std::size_t n = std::strlen(magic);
        return size >= n && std::memcmp(head, magic, n) == 0;
    };
    return starts("RIFF") || starts("RIFX") || starts("RF64") || starts("OggS") || starts("fLaC") ||
           starts("FORM") || starts("caff") || starts(".snd");
}

// Why a file could not be opened or read, in the words the program shows.
std::string openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "El archivo no existe";
    case EACCES:
    case EPERM:
        return "No hay permiso para leer el archivo";
    case EISDIR:
        return "No se puede abrir el archivo: es una carpeta";
    default:
        return "No se puede abrir el archivo: " + std::string(std::strerror(error));
    }
}

} // namespace

std::unique_ptr<AudioSource> AudioSource::open(const std::string& path, int& code, std::string& text) {
    // This descriptor serves only the checks and the sniff; it is closed before the chosen decoder
    // opens the path itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = kCannotOpen;
        text = openFailure(errno);
        return nullptr;
    }
    struct stat info {};
    unsigned char head[16] = {};
    ssize_t got = -1;
    // A directory can be opened read-only, so fstat is what catches it.
    const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (isFile)
        got = ::read(fd, head, sizeof head);
    // Saved before close, which may change errno.
    const int readError = errno;
    ::close(fd);
    if (!isFile) {
        code = kCannotOpen;
        // If fstat failed, info is still zeroed, so this path gives the not-a-regular-file
        // message.
        text = S_ISDIR(info.st_mode) ? openFailure(EISDIR) : "No se puede abrir el archivo: no es un archivo normal";
        return nullptr;
    }
    if (got < 0) {
        code = kCannotOpen;
        text = "No se puede leer el archivo: " + std::string(std::strerror(readError));
        return nullptr;
    }
    // Uses the size fstat gave, so a zero-length file gets kEmpty instead of reaching a decoder.
    if (info.st_size == 0) {
        code = kEmpty;
        text = "El archivo está vacío";
        return nullptr;
    }
    if (looksLikeSndfile(head, static_cast<std::size_t>(got)))
        return SndfileSource::open(path, code, text);
    return Mpg123Source::open(path, code, text);
}
