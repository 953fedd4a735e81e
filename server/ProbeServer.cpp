/*
 * Sets up the probe with at most 32 clients, a 30-second idle limit, and a login hook admitting
 * user anonymous in any case.
 */
#include "ProbeServer.h"

#include "net/FtpSession.h"

ProbeServer::ProbeServer(QObject* parent) : FtpServer(parent) {
    setBanner("220 Trovamesh probe");
    setMaxClients(32);
    setIdleTimeout(30 * 1000);
    FtpServerHooks hooks;
    hooks.authenticate = [](FtpSession&, const QByteArray& user, const QByteArray&) {
        return user.compare("anonymous", Qt::CaseInsensitive) == 0;
    };
    setHooks(std::move(hooks));
}
