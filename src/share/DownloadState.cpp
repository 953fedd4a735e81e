/*
 * Names the states in which a download stays for good: the unsafe-name text, and any state that
 * begins with 501.
 */
#include "share/DownloadState.h"

namespace DownloadState {

QString unsafeName() { return QStringLiteral("Rechazado: nombre de archivo no permitido"); }

bool stopped(const QString& state) {
    return state == unsafeName() || state.startsWith(QLatin1String("501"));
}

} // namespace DownloadState
