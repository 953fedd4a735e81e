#pragma once

#include "app/TfMain.h"
#include "net/NetTestSupport.h"
#include "share/ScriptedService.h"

// The scripted service answers a banner, a login and a logout.
inline void answerLoginAndLogout(ScriptedService& web, const QByteArray& banner = "GIF89a") {
    web.reply("/trovamesh/dbanner.gif", {200, banner, {}});
    web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/", {}});
    web.reply("/bintrova/login.php", {200, "Login OK", {}});
    web.reply("/bintrova/logout.php", {200, "Logout OK", {}});
}

// The window's account on the scripted service, on loopback, with a free port for its own file server.
inline void pointAccountAt(TfMain& main, const ScriptedService& web, const QByteArray& nick,
                           const QByteArray& downloads) {
    main.settings().NombreUsuario = nick;
    main.settings().Contrasenia = "clave";
    main.settings().DirDescargas = downloads;
    main.settings().MostrarComboTCP = true;
    main.settings().InterfazTCP = "127.0.0.1";
    main.settings().ServidorTrovamesh = "127.0.0.1:" + QByteArray::number(web.port());
    main.settings().PuertoServidor = freePort();
}
