/*
 * At start-up, a playlist file that fails to load is moved aside so that later saves cannot
 * overwrite it. When it cannot be moved, the list is marked to refuse saving over it. The result
 * records what happened, for the warning text built from it.
 */
#include "library/PlaylistStartup.h"

#include "library/PlaylistModel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace {
// QFileInfo::exists follows symbolic links and is false for a dangling one, so isSymLink also
// counts such links as taken names.
bool taken(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }
} // namespace

QString keptAsidePath(const QString& path) {
    const QString plain = path + QStringLiteral(".ilegible");
    if (!taken(plain))
        return plain;
    const QString stamped = plain + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmmss"));
    QString candidate = stamped;
    // Counting starts at 2, so the first collision with the stamped name gives "...-2".
    for (int n = 2; taken(candidate); ++n)
        candidate = stamped + QStringLiteral("-%1").arg(n);
    return candidate;
}

PlaylistLoadResult loadPlaylistAtStartup(PlaylistModel& list, const QString& path) {
    PlaylistLoadResult result;
    try {
        list.loadFromFile(path);
        return result;
    } catch (const std::exception&) {
        result.unreadable = true;
    }
    // loadFromFile may throw before replacing the rows, so the list is emptied here to start
    // empty. A missing file never gets here: it loads as an empty list.
    list.clear();
    const QString aside = keptAsidePath(path);
    if (QDir().rename(path, aside))
        result.keptAs = aside;
    else
        list.setProtectedFile(path); // the user's file stays where it is, and nothing is saved over it
    return result;
}

QString unreadablePlaylistWarning(const QString& path, const PlaylistLoadResult& result) {
    if (!result.keptAs.isEmpty())
        return QStringLiteral("No se pudo leer la playlist %1.\r\nPara no perderla se guardó aparte como %2; "
                              "la lista empieza vacía.")
            .arg(path, result.keptAs);
    return QStringLiteral("No se pudo leer la playlist %1, ni guardarla aparte.\r\nLa lista empieza vacía y no se "
                          "grabará sobre ese archivo.")
        .arg(path);
}
