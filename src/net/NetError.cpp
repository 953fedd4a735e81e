/*
 * Maps a Qt socket error to a NetCode number and its Spanish text. Any error not listed falls back
 * to kSocket with a general connection-error text.
 */
#include "net/NetError.h"

NetFailure socketFailure(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {NetCode::kRefused, QStringLiteral("Conexión rehusada")};
    case QAbstractSocket::HostNotFoundError:
        return {NetCode::kHostNotFound, QStringLiteral("No se encontró el servidor")};
    case QAbstractSocket::SocketTimeoutError:
        return {NetCode::kTimedOut, QStringLiteral("Tiempo de espera agotado")};
    case QAbstractSocket::RemoteHostClosedError:
        return {NetCode::kClosed, QStringLiteral("Conexión cerrada por el servidor")};
    default:
        return {NetCode::kSocket, QStringLiteral("Error de conexión")};
    }
}
