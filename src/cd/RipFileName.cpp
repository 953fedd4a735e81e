#include "cd/RipFileName.h"

#include <QFile>

namespace {

constexpr qsizetype kNameMaxBytes = 255; // a name's limit on Linux file systems

} // namespace

QString fitFileName(QString name, const QString& extension) {
    name = name.trimmed();
    // Cut whole characters until the name and its extension fit.
    const qsizetype room = kNameMaxBytes - QFile::encodeName(extension).size();
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name.trimmed();
}

QString ripFileName(const QString& title, int track, const QString& extension) {
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(0), QLatin1Char('-'));
    name = fitFileName(name, extension);
    if (name.isEmpty())
        name = QStringLiteral("Pista %1").arg(track);
    return name + extension;
}
