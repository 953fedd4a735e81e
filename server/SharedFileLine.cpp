#include "SharedFileLine.h"

#include "common/Cp1252.h"

namespace {
bool hasControl(const QByteArray& field) {
    for (char c : field)
        if (static_cast<unsigned char>(c) < 32)
            return true;
    return false;
}
} // namespace

std::optional<SharedFile> SharedFileLine::parse(const QByteArray& line) {
    const QList<QByteArray> fields = line.split('\a');
    if (fields.size() != 5)
        return std::nullopt;
    for (const QByteArray& field : fields)
        if (field.size() > kMaxField || hasControl(field))
            return std::nullopt;
    const QByteArray& name = fields[0];
    if (name.isEmpty() || name.contains('/') || name.contains('\\'))
        return std::nullopt;
    const QByteArray& size = fields[1];
    bool ok = !size.isEmpty() && size.size() <= 18;
    for (char c : size)
        ok = ok && c >= '0' && c <= '9';
    if (!ok)
        return std::nullopt;

    SharedFile file;
    file.nombre = fromCp1252(name);
    file.tamanio = size.toLongLong();
    file.titulo = fromCp1252(fields[2]);
    file.autor = fromCp1252(fields[3]);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        file.tipo = fromCp1252(cp1252ToLower(QByteArrayView(name).sliced(dot + 1)));
    return file;
}

QList<SharedFile> SharedFileLine::parseAll(const QByteArray& text, int maxFiles) {
    QList<SharedFile> files;
    qsizetype start = 0;
    while (start < text.size() && files.size() < maxFiles) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end > start)
            if (auto file = parse(text.mid(start, end - start)))
                files.append(*file);
        start = end;
        while (start < text.size() && (text[start] == '\r' || text[start] == '\n'))
            ++start;
    }
    return files;
}
