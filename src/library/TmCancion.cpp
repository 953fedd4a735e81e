#include "library/TmCancion.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "library/TID3.h"
#include "library/TOggVorbis.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Vorbis comments are UTF-8 by their format; the program's texts are Windows-1252. Valid UTF-8 is converted,
// anything else is kept as the file holds it.
QByteArray vorbisText(const QByteArray& value) {
    bool ascii = true;
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return value;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(value);
    if (decoder.hasError())
        return value;
    return toCp1252(text);
}

} // namespace

bool isReadOnlyFile(const QString& path) { return readFileTail(path).readOnly; }

bool LeeCancion(const QString& path, TmCancion& cancion) {
    cancion = TmCancion();
    cancion.Archivo = path;
    const FileTail tail = readFileTail(path);
    if (!tail.opened)
        return false;
    cancion.SoloLectura = tail.readOnly;

    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QStringLiteral(".ogg"), Qt::CaseInsensitive)) {
        TOggVorbis ogg;
        if (ogg.Read(path) && ogg.Valid) {
            cancion.Titulo = vorbisText(ogg.Title);
            cancion.Artista = vorbisText(ogg.Artist);
            cancion.Album = vorbisText(ogg.Album);
            cancion.Comentario = vorbisText(ogg.Comment);
            cancion.EsOgg = true;
            cancion.Danado = ogg.IsDamaged();
            return true;
        }
    }

    if (tail.last128.size() != kId3Size)
        return false;
    Id3Fields f;
    if (parseId3Block(tail.last128, f)) {
        cancion.Titulo = f.Titulo;
        cancion.Artista = f.Artista;
        cancion.Album = f.Album;
        cancion.Anio = f.Anio;
        cancion.Comentario = f.Comentario;
        cancion.Genero = f.Genero;
    }
    return true;
}

bool hasId3Block(const QString& path) {
    bool ok = false;
    const QByteArray block = readLast128(path, &ok);
    return ok && block.startsWith("TAG");
}

bool GrabaTag(const QString& path, const QByteArray& block) {
    if (block.size() != kId3Size)
        raiseError(QStringLiteral("Bloque de etiqueta inválido."));
    QFile file(path);
    // A song that was moved or deleted must not come back as a file holding nothing but its tag.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        if (!file.exists())
            raiseError(QStringLiteral("No se puede escribir el archivo %1: el archivo no existe.").arg(path));
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
    }
    const qint64 size = file.size();
    qint64 at = size;
    if (size >= kId3Size && file.seek(size - kId3Size) && file.read(3) == "TAG")
        at = size - kId3Size;
    if (!file.seek(at))
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
    const qint64 written = file.write(block);
    if (written != kId3Size || !file.flush())
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
    file.close();
    return true;
}
