/*
 * Resolves the program's folders from environment variables and the home folder, always returning
 * them with a trailing '/'.
 */
#include "common/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

QString withTrailingSeparator(const QString& folder) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString dataFolder() {
    QString folder = qEnvironmentVariable("SONARO_HOME");
    if (folder.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
        folder = base + QStringLiteral("/sonaro");
    }
    // A relative $SONARO_HOME is resolved against the current folder; cleanPath removes ".." and
    // doubled slashes before the '/' is added.
    folder = withTrailingSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
    QDir().mkpath(folder);
    return folder;
}

QString homeFolder() { return withTrailingSeparator(QDir::homePath()); }

QString defaultDownloadFolder() { return homeFolder() + QStringLiteral("Downloads/"); }
