#pragma once

#include <QByteArray>
#include <QList>

class QMimeData;

// What a drag from one of the program's song lists carries: the songs' paths (file-system bytes), in list
// order. The playlists take it from the explorer and from each other.
namespace SongDrag {

inline constexpr char kMimeType[] = "application/x-sonaro-song-paths";

QMimeData* mimeData(const QList<QByteArray>& paths);
bool hasPaths(const QMimeData* data);
QList<QByteArray> paths(const QMimeData* data);

} // namespace SongDrag
