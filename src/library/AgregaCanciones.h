#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class PlaylistModel;
class QWidget;

// Adds songs to a playlist, in order, in one insertion:
// - a name whose extension starts with ".mp" (exact letter case), or is ".flac" (any case), is read for its
//   tag and titled with the playlist's template;
// - ".pls" and ".m3u" (exactly) are read with LeePlaylist and each entry becomes an item titled by its
//   file name;
// - anything else is titled by the first matching edited title of VirtIDs.dat, else by its file name.
// Paths are file-system bytes. parent is the parent of the PLS header question. Throws std::runtime_error
// on file errors of VirtIDs.dat or of a playlist file. A path longer than a playlist record holds (255 bytes)
// is not added; the others are, and then an ErrorDJ names the refused ones (pathsTooLongMessage).
void AgregaCanciones(PlaylistModel& lista, const QList<QByteArray>& paths, QWidget* parent = nullptr);
void AgregaCanciones(PlaylistModel& lista, const QStringList& paths, QWidget* parent = nullptr);

QString pathsTooLongMessage(const QList<QByteArray>& paths);
