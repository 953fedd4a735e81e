/*
 * Packs song paths into one mime payload of zero-terminated entries and unpacks them again;
 * hasPaths checks only for the format.
 */
#include "library/SongDrag.h"

#include <QMimeData>

namespace SongDrag {

// A path never holds a zero byte, so it separates them.
QMimeData* mimeData(const QList<QByteArray>& paths) {
    auto* data = new QMimeData;
    QByteArray bytes;
    for (const QByteArray& p : paths) {
        // Each path ends with a zero byte: "/a" and "/b" become "/a\0/b\0".
        bytes += p;
        bytes += '\0';
    }
    data->setData(QString::fromLatin1(kMimeType), bytes);
    return data;
}

bool hasPaths(const QMimeData* data) { return data && data->hasFormat(QString::fromLatin1(kMimeType)); }

QList<QByteArray> paths(const QMimeData* data) {
    QList<QByteArray> result;
    if (!hasPaths(data))
        return result;
    const QByteArray bytes = data->data(QString::fromLatin1(kMimeType));
    for (const QByteArray& p : bytes.split('\0'))
        if (!p.isEmpty())
            result.append(p);
    return result;
}

} // namespace SongDrag
