// The helper of the download-list kill test: the real main window on a data folder, logged in to a stand-in
// service, with one download that waits in the list because its sharer does not answer. It says "queued" once
// the entry is in the list and runs until it is killed.
//   sonaro-queued-download DIR
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "net/NetTestSupport.h"
#include "share/Downloads.h"
#include "share/ScriptedService.h"
#include "share/SearchResult.h"
#include "share/THiloTM.h"
#include "share/TransferList.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/RecordingEngine.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("use: sonaro-queued-download DIR\n", stderr);
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    setMessageInterceptor([](MessageKind kind, const QString&, MessageButtons) {
        return kind == MessageKind::Confirmation ? MessageButton::Yes : MessageButton::Ok;
    });
    ScriptedService web;
    web.reply("/trovamesh/dbanner.gif", {200, "GIF89a", {}});
    web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/", {}});
    web.reply("/bintrova/login.php", {200, "Login OK", {}});

    StartupOptions o;
    o.dataFolder = QFile::decodeName(argv[1]);
    if (!o.dataFolder.endsWith(QLatin1Char('/')))
        o.dataFolder += QLatin1Char('/');
    o.outputDeviceCount = [] { return 1; };
    o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
    o.openUrl = [](const QUrl&) { return true; };
    TfMain main(o);
    main.show();
    main.settings().NombreUsuario = "juan";
    main.settings().Contrasenia = "clave";
    main.settings().DirDescargas = QFile::encodeName(o.dataFolder + QStringLiteral("desc/"));
    main.settings().MostrarComboTCP = true;
    main.settings().InterfazTCP = "127.0.0.1";
    main.settings().PuertoServidor = freePort();
    main.settings().ServidorTrovamesh = "127.0.0.1:" + QByteArray::number(web.port());
    main.sbTMusicClick();
    if (main.serviceClient() == nullptr || !main.serviceClient()->loggedIn()) {
        std::fputs("not logged in\n", stderr);
        return 2;
    }
    // Nobody listens on the sharer's port: the entry fails and waits for its retry, again and again.
    main.startDownload(
        SearchResult::fromReplyLine("nombre=espera.mp3,tamanio=123456,usuario=pepe,ip=127.0.0.1,puerto=" +
                                    QByteArray::number(freePort()) + ",titulo=\"Una, espera\""));
    if (main.trovameshPage()->transfers()->topLevelItemCount() != 1) {
        std::fputs("no entry\n", stderr);
        return 2;
    }
    std::puts("queued");
    std::fflush(stdout);
    return app.exec();
}
