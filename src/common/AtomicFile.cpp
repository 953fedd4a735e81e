#include "common/AtomicFile.h"

#include "common/ErrorDJ.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

void writeFileAtomically(const QString& path, const QByteArray& contents, bool ownerOnly) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (file.write(contents) != contents.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, why));
    }
    if (!file.commit())
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
}

FileContents readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {true, file.readAll()};
}
