/*
 * Maps an errno value to the Spanish reason shown after a failed file operation: common disk,
 * permission and path errors get fixed phrases, and any other code falls back to the C library's
 * strerror text in the local 8-bit encoding.
 */
#include "common/FileErrorText.h"

#include <cerrno>
#include <cstring>

QString fileErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("no hay espacio suficiente en el disco");
    case EFBIG: return QStringLiteral("el archivo excede el tamaño que admite el disco");
    case EACCES:
    case EPERM: return QStringLiteral("permiso denegado");
    case EROFS: return QStringLiteral("el disco es de solo lectura");
    case ENOENT: return QStringLiteral("el archivo o la carpeta no existe");
    case ENOTDIR: return QStringLiteral("la carpeta no existe");
    case EISDIR: return QStringLiteral("es una carpeta");
    case EIO: return QStringLiteral("error de lectura o escritura en el disco");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}
