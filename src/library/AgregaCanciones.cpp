/*
 * Turns a list of paths into playlist items and appends them to a PlaylistModel with one
 * appendItems call. The extension of each path picks how it is titled: audio files are read for
 * tags and titled through the playlist's template, .pls and .m3u files are expanded into their
 * entries, and other files take an edited title from the data folder's record file. Paths longer
 * than kRecordTextMax are set aside and reported together in one ErrorDJ, after the other items
 * are appended. The QStringList overload only encodes the names to file-system bytes and hands
 * them on.
 */
#include "library/AgregaCanciones.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "library/LeePlaylist.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "library/TitleFormat.h"
#include "library/TmCancion.h"

#include <QFile>
#include <QScopeGuard>

namespace {

// The text after the last '/'. Without a '/', lastIndexOf gives -1 and the whole path is kept:
// "/m/a.mp3" gives "a.mp3", and "a.mp3" stays "a.mp3".
QByteArray fileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The entries of imported playlists may come from other systems and use either separator.
QByteArray entryFileName(const QByteArray& entry) {
    // The later of the two separators wins, so "C:\Musica\x.mp3" and "../x.mp3" both give "x.mp3".
    // With neither separator, -1 + 1 keeps the whole entry.
    return entry.mid(std::max(entry.lastIndexOf('/'), entry.lastIndexOf('\\')) + 1);
}

// Only the file name is searched, so a dot in a folder name does not count. "d.v/song" gives an
// empty extension, and "a.b.mp3" gives ".mp3", dot included.
QByteArray extensionOf(const QByteArray& path) {
    const QByteArray name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot);
}

// Gives the first record whose path equals the bare file name, so same-named files in different
// folders share one edit. The pointer points into edits and is valid only while that list lives.
const PlaylistRecord* findEdited(const QList<PlaylistRecord>& edits, const QByteArray& fileName) {
    for (const PlaylistRecord& r : edits)
        if (r.path == fileName)
            return &r;
    return nullptr;
}

} // namespace

void AgregaCanciones(PlaylistModel& lista, const QList<QByteArray>& paths, QWidget* parent) {
    const QString plantilla = lista.plantilla();
    // The record file is read once per call, not once per path.
    const QList<PlaylistRecord> edits = readRecordFile(virtIdsPath(lista.dataFolder()));

    QList<PlaylistItem> added;
    added.reserve(paths.size());
    QList<QByteArray> tooLong;
    TmCancion cancion;
    // What was gathered before a playlist file failed to read stays in the list.
    auto keepGathered = qScopeGuard([&] { lista.appendItems(added); });
    for (const QByteArray& path : paths) {
        // Too-long paths are skipped before any file is opened. They are kept only for the message
        // thrown at the end.
        if (path.size() > kRecordTextMax) {
            tooLong.append(path);
            continue;
        }
        const QByteArray ext = extensionOf(path);
        const QByteArray name = fileNameOf(path);
        // The ".mp" test is case-sensitive and ".flac" is not. "A.MP3" therefore falls to the last
        // branch and is titled by its edit or file name, while "B.FLAC" is read for tags.
        if (ext.startsWith(".mp") || ext.toLower() == ".flac") {
            const PlaylistRecord* edit = findEdited(edits, name);
            // One TmCancion is reused for every song. Each title comes from what LeeCancion leaves
            // in it for this path.
            LeeCancion(QFile::decodeName(path), cancion);
            added.append({FormateaTitulo(plantilla, cancion), QString(), path, edit ? edit->segs : 0});
        } else if (ext == ".pls" || ext == ".m3u") {
            QList<QByteArray> entries;
            // LeePlaylist may throw. The scope guard still appends the items gathered before this
            // file. Entries are neither read for tags nor matched against the edits, and they
            // start with 0 as segs.
            LeePlaylist(QFile::decodeName(path), entries, parent);
            for (const QByteArray& entry : entries) {
                if (entry.size() > kRecordTextMax)
                    tooLong.append(entry);
                else
                    added.append({QFile::decodeName(entryFileName(entry)), QString(), entry, 0});
            }
        } else {
            // For other files an edit supplies both the title and segs. Without an edit the title
            // is the decoded file name and segs is 0.
            const PlaylistRecord* edit = findEdited(edits, name);
            added.append({edit ? decodeTitle(edit->title) : QFile::decodeName(name), QString(), path,
                          edit ? edit->segs : 0});
        }
    }
    // The throw comes after the loop so that every acceptable path is added first. The guard
    // appends them during unwinding, before the caller sees the ErrorDJ.
    if (!tooLong.isEmpty())
        throw ErrorDJ(pathsTooLongMessage(tooLong));
}

// The wording is singular for one path and plural otherwise. %1 becomes kRecordTextMax, and then
// each path follows on its own CRLF line, after a blank line that separates the list from the
// sentence.
QString pathsTooLongMessage(const QList<QByteArray>& paths) {
    QString text = paths.size() == 1
                       ? QStringLiteral("No se agregó este archivo porque su ruta es demasiado larga: la playlist "
                                        "guarda rutas de hasta %1 bytes.\r\n")
                       : QStringLiteral("No se agregaron estos archivos porque su ruta es demasiado larga: la "
                                        "playlist guarda rutas de hasta %1 bytes.\r\n");
    text = text.arg(kRecordTextMax);
    for (const QByteArray& p : paths)
        text += QStringLiteral("\r\n") + QFile::decodeName(p);
    return text;
}

// Encodes each name with QFile::encodeName, so the byte overload sees the same bytes the file
// system uses.
void AgregaCanciones(PlaylistModel& lista, const QStringList& paths, QWidget* parent) {
    QList<QByteArray> bytes;
    bytes.reserve(paths.size());
    for (const QString& p : paths)
        bytes.append(QFile::encodeName(p));
    AgregaCanciones(lista, bytes, parent);
}
