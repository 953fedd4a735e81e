/*
 * Reads the 128-byte ID3v1 block at a file's end and splits it into fixed-width fields.
 * readFileTail does one POSIX open, stat and positioned read, and can also fetch ID3v2 bytes
 * through the same descriptor. readLast128 and TID3::LeeTag build on it.
 */
#include "library/TID3.h"

#include "library/Id3v2Reader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray field(const QByteArray& block, int offset, int width) {
    // Example: "  Song\0junk" is cut at the zero to "  Song", then trimmed to "Song".
    QByteArray text = block.mid(offset, width);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool parseId3Block(const QByteArray& block, Id3Fields& fields) {
    // Anything but exactly 128 bytes starting with "TAG" is refused, including the empty block of
    // a short file.
    if (block.size() != kId3Size || !block.startsWith("TAG"))
        return false;
    fields.Titulo = field(block, 3, 30);
    fields.Artista = field(block, 33, 30);
    fields.Album = field(block, 63, 30);
    fields.Anio = field(block, 93, 4);
    fields.Comentario = field(block, 97, 30);
    // The genre is the block's raw last byte.
    fields.Genero = static_cast<unsigned char>(block[127]);
    return true;
}

namespace {
// Read once at start-up; for root (0) the access check below is skipped.
const uid_t kEffectiveUid = ::geteuid();
}

FileTail readFileTail(const QString& path, bool withId3v2) {
    FileTail tail;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return tail;
    struct stat st {};
    // A directory may open read-only, but it is refused here as a file to read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return tail;
    }
    tail.opened = true;
    // Without the owner's write bit the file counts as read-only even for root; otherwise it is read-only
    // when we may not write it.
    tail.readOnly = !(st.st_mode & S_IWUSR) || (kEffectiveUid != 0 && ::access(name.constData(), W_OK) != 0);
    if (st.st_size >= kId3Size) {
        QByteArray block(kId3Size, Qt::Uninitialized);
        // A short read leaves last128 empty, so callers treat the file like one too short for a
        // block.
        if (::pread(fd, block.data(), kId3Size, st.st_size - kId3Size) == kId3Size)
            tail.last128 = block;
    }
    Id3Fields v1;
    // The ID3v2 bytes are fetched only when there is no ID3v1 block or its title is empty.
    if (withId3v2 && (!parseId3Block(tail.last128, v1) || v1.Titulo.isEmpty()))
        tail.id3v2 = readId3v2Bytes(fd, st.st_size);
    ::close(fd);
    return tail;
}

QByteArray readLast128(const QString& path, bool* ok) {
    FileTail tail = readFileTail(path);
    *ok = tail.last128.size() == kId3Size;
    return tail.last128;
}

int TID3::LeeTag(const QString& path) {
    Titulo.clear();
    Artista.clear();
    Album.clear();
    bool ok = false;
    const QByteArray block = readLast128(path, &ok);
    Id3Fields f;
    // A file that cannot be opened, a short file or a block without "TAG" gives 0, with the title,
    // artist and album cleared.
    if (!ok || !parseId3Block(block, f))
        return 0;
    Titulo = f.Titulo;
    Artista = f.Artista;
    Album = f.Album;
    Anio = f.Anio;
    Comentario = f.Comentario;
    Genero = f.Genero;
    return kId3Size;
}
