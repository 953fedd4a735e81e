#include "library/TID3.h"

#include <QFile>

namespace {

QByteArray field(const QByteArray& block, int offset, int width) {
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
    if (block.size() != kId3Size || !block.startsWith("TAG"))
        return false;
    fields.Titulo = field(block, 3, 30);
    fields.Artista = field(block, 33, 30);
    fields.Album = field(block, 63, 30);
    fields.Anio = field(block, 93, 4);
    fields.Comentario = field(block, 97, 30);
    fields.Genero = static_cast<unsigned char>(block[127]);
    return true;
}

QByteArray readLast128(const QString& path, bool* ok) {
    *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size < kId3Size || !file.seek(size - kId3Size))
        return {};
    QByteArray block = file.read(kId3Size);
    if (block.size() != kId3Size)
        return {};
    *ok = true;
    return block;
}

int TID3::LeeTag(const QString& path) {
    Titulo.clear();
    Artista.clear();
    Album.clear();
    bool ok = false;
    const QByteArray block = readLast128(path, &ok);
    Id3Fields f;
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
