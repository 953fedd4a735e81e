/*
 * Picks the help page: the installed copy if it exists, else the build-tree copy when the build
 * names one, else the installed path.
 */
#include "app/HelpFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString helpFilePath() {
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sonaro/help/sonaro.html"));
    if (QFileInfo::exists(installed))
        return installed;
#ifdef SONARO_BUILD_HELP
    const QString built = QStringLiteral(SONARO_BUILD_HELP);
    if (QFileInfo::exists(built))
        return built;
#endif
    return installed;
}
