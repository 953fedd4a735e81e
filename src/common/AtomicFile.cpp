#include "common/AtomicFile.h"

#include "common/ErrorDJ.h"

#include <QFile>
#include <QSaveFile>

void writeFileAtomically(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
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
