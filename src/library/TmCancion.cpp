/*
 * Reads a song's tag texts into a TmCancion and writes ID3v1 blocks. LeeCancion reads the file's
 * tail once through readFileTail and tries Ogg Vorbis comments for ".ogg" names. Otherwise it
 * chooses between the ID3v1 block and readNewerTags. readSongTags and the properties window build
 * on it. GrabaTag writes through POSIX calls so it can refuse a missing file and overwrite or
 * append exactly 128 bytes.
 */
#include "library/TmCancion.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/FileErrorText.h"
#include "library/TID3.h"
#include "library/SongTags.h"
#include "library/TOggVorbis.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Vorbis comments are UTF-8 by their format; a comment that is not valid UTF-8 is read as Windows-1252.
QString vorbisText(const QByteArray& value) {
    // Stateless, so each value is decoded on its own and hasError reflects this value only.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(value);
    return decoder.hasError() ? fromCp1252(value) : text;
}

} // namespace

bool isReadOnlyFile(const QString& path) { return readFileTail(path).readOnly; }

bool LeeCancion(const QString& path, TmCancion& cancion) {
    // Reset first so no field of an earlier song survives a failed or partial read.
    cancion = TmCancion();
    cancion.Archivo = path;
    const FileTail tail = readFileTail(path, true);
    if (!tail.opened)
        return false;
    cancion.SoloLectura = tail.readOnly;

    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The extension is matched in any case, so "SONG.OGG" counts. An Ogg file without a valid
    // Vorbis header falls through to the ID3 reading below.
    if (name.endsWith(QStringLiteral(".ogg"), Qt::CaseInsensitive)) {
        TOggVorbis ogg;
        if (ogg.Read(path) && ogg.Valid) {
            cancion.Titulo = vorbisText(ogg.Title);
            cancion.Artista = vorbisText(ogg.Artist);
            cancion.Album = vorbisText(ogg.Album);
            cancion.Comentario = vorbisText(ogg.Comment);
            cancion.Pista = ogg.Track;
            cancion.EsOgg = true;
            cancion.Danado = ogg.IsDamaged();
            return true;
        }
    }

    // Without a full 128-byte tail the file counts as unreadable.
    if (tail.last128.size() != kId3Size)
        return false;
    Id3Fields f;
    const bool hasId3v1 = parseId3Block(tail.last128, f);
    // A block without a title gives way to newer tags; if there are none, the block's other fields
    // are still used below.
    if (!hasId3v1 || f.Titulo.isEmpty()) {
        if (const std::optional<SongTags> newer = readNewerTags(path, tail.id3v2)) {
            cancion.Titulo = newer->title;
            cancion.Artista = newer->artist;
            cancion.Album = newer->album;
            cancion.Anio = newer->year;
            cancion.Comentario = newer->comment;
            cancion.Genero = newer->genre;
            cancion.Pista = newer->track;
            return true;
        }
    }
    if (hasId3v1) {
        cancion.Titulo = fromCp1252(f.Titulo);
        cancion.Artista = fromCp1252(f.Artista);
        cancion.Album = fromCp1252(f.Album);
        cancion.Anio = fromCp1252(f.Anio);
        cancion.Comentario = fromCp1252(f.Comentario);
        cancion.Genero = f.Genero;
    }
    // Also true with no tag at all: the record then holds the path, empty texts and genre 255.
    return true;
}

std::optional<SongTags> readSongTags(const QString& path) {
    TmCancion c;
    if (!LeeCancion(path, c))
        return std::nullopt;
    return SongTags{c.Titulo, c.Artista, c.Album, c.Anio, c.Comentario, c.Genero, c.Pista};
}

bool hasId3Block(const QString& path) {
    // Both a failed read (ok false) and a tail without the "TAG" mark give false.
    bool ok = false;
    const QByteArray block = readLast128(path, &ok);
    return ok && block.startsWith("TAG");
}

bool GrabaTag(const QString& path, const QByteArray& block) {
    if (block.size() != kId3Size)
        raiseError(QStringLiteral("Bloque de etiqueta inválido."));
    // A song that was moved or deleted must not come back as a file holding nothing but its tag.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    // ENOENT gets its own message; any other open error is described through fileErrorText.
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            raiseError(QStringLiteral("No se puede escribir el archivo %1: el archivo no existe.").arg(path));
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, fileErrorText(error)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, fileErrorText(error)));
    }
    const off_t size = info.st_size;
    off_t at = size;
    char head[3];
    // Example: a 5,000,128-byte file whose last 128 bytes start with "TAG" is written from
    // 5,000,000. Without the mark, the block goes at 5,000,128 and the file grows by 128.
    if (size >= kId3Size && ::pread(fd, head, 3, size - kId3Size) == 3 && std::memcmp(head, "TAG", 3) == 0)
        at = size - kId3Size;
    // Only the 128 bytes from at are written: the song's bytes before them are never touched.
    qsizetype done = 0;
    int error = 0;
    // pwrite may write fewer bytes than asked, so the loop continues from where it stopped. It
    // retries on EINTR and counts a zero-byte write as a full disk.
    while (done < kId3Size && error == 0) {
        const ssize_t n = ::pwrite(fd, block.constData() + done, static_cast<size_t>(kId3Size - done), at + done);
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    // A block appended only in part (a full disk) is taken back: the song ends where it ended before.
    if (error != 0 && at == size)
        static_cast<void>(::ftruncate(fd, size));
    // A failing close is reported only when no earlier error already was.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, fileErrorText(error)));
    return true;
}
