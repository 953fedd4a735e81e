/*
 * Checks the settings the service needs, and brings the user online in a fixed order of steps.
 * Each thrown failure becomes exactly one hook call, and the status line is always rewritten at
 * the end.
 */
#include "share/TrovameshConnect.h"

#include "common/ErrorDJ.h"
#include "net/NetError.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"

namespace {
void call(const std::function<void(const QString&)>& f, const QString& text) {
    if (f)
        f(text);
}
} // namespace

QString missingServiceSettings(const ServiceConfig& config) {
    // Checks run for user, then password, then folder, and each hit overwrites the last. With no
    // user and no folder, the folder message is returned.
    QString message;
    if (config.userName.isEmpty())
        message = QStringLiteral("No has definido un nombre de usuario para Trovamesh.");
    if (config.password.isEmpty())
        message = QStringLiteral("No has definido una contraseña para Trovamesh.");
    if (config.downloadFolder.isEmpty())
        message = QStringLiteral("No has definido un directorio de descargas.");
    return message;
}

bool connectToService(TrovameshClient& client, THiloTM& service, const ConnectHooks& hooks) {
    call(hooks.status, QStringLiteral("Conectando a la red..."));
    try {
        // The probe borrows worker 0 before the server starts, and DetectInterface resets that
        // worker's address, port and mode afterwards.
        if (!client.config().pickInterface)
            client.DetectInterface(service.worker(0));
        const QString banner = client.LoadBanner();
        call(hooks.bannerLoaded, banner);
        // The server must be listening before the login, because its port goes into the login
        // body.
        client.setServerPort(service.StartServer());
        client.Login();
    } catch (const HttpError& e) {
        call(hooks.error, QStringLiteral("No me pude conectar a la red, es probable que no estes conectado(a) a "
                                         "Internet\r\n\r\nError: ") +
                              e.text());
    } catch (const std::exception& e) {
        call(hooks.generalError, exceptionText(e));
    }
    // The status line ends clear, or with what the login's scan left out.
    call(hooks.status, client.scanNote());
    return client.loggedIn();
}
