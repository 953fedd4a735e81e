// The main window's service button and its closing against the real trovamesh-server on loopback: online
// through the whole sequence, the logout at closing, and a closing that does not wait on a service that
// died or stopped answering.
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "net/HttpClient.h"
#include "server/ServerProcess.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

class TfMainRealServiceTest : public QObject {
    Q_OBJECT

    std::vector<QString> errors_;

    StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.commandLine = CommandLine::parse({});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 1; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    // A running service with the member "pepe" registered.
    bool startService(ServerProcess& server, const QString& dbFile) {
        if (!server.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + dbFile}))
            return false;
        HttpClient http;
        return http.post(QUrl(QStringLiteral("http://127.0.0.1:%1/bintrova/nuevo.php").arg(server.port())),
                         "Nick=pepe&Pass=clave&Email=p%40c.mx&Nombre=&Paterno=&Materno=&IP=&Puerto=21") == "Nuevo OK";
    }

    // Presses the service button with complete settings for "pepe"; answers whether the window went online.
    bool goOnline(TfMain& main, const ServerProcess& server) {
        main.settings().NombreUsuario = "pepe";
        main.settings().Contrasenia = "clave";
        main.settings().DirDescargas = "/tmp/";
        main.settings().MostrarComboTCP = true;
        main.settings().InterfazTCP = "127.0.0.1";
        main.settings().ServidorTrovamesh = "127.0.0.1:" + QByteArray::number(server.port());
        QTcpServer spare;
        if (!spare.listen(QHostAddress::LocalHost, 0))
            return false;
        main.settings().PuertoServidor = spare.serverPort();
        spare.close();
        main.sbTMusicClick();
        return main.serviceClient() != nullptr && main.serviceClient()->loggedIn();
    }

private Q_SLOTS:
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    void init() {
        errors_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            if (kind == MessageKind::Error)
                errors_.push_back(text);
            return MessageButton::Ok;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void serviceButtonGoesOnlineAndClosingLogsOut() {
        TempFolder dir;
        ServerProcess server;
        QVERIFY(startService(server, dir.file(QStringLiteral("trovamesh.db"))));
        TfMain main(options(dir));
        main.show();
        QVERIFY(goOnline(main, server));
        QVERIFY2(errors_.empty(), errors_.empty() ? "" : qPrintable(errors_.front()));
        QVERIFY(main.trovameshPage()->searchButton()->isEnabled());
        QVERIFY(main.trovameshPage()->bannerMovie() != nullptr);
        QVERIFY(main.service()->timer().isActive());
        // The server writes its log line once the reply is out, so the line may follow the reply a moment.
        const QByteArray online = "user=pepe online at 127.0.0.1:" + QByteArray::number(main.serviceClient()->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(online), 5000);
        main.close();
        QVERIFY(!main.serviceClient()->loggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(server.log().contains("user=pepe offline"), 5000);
        QCOMPARE(server.stop(), 0);
    }

    void closingDoesNotWaitForAServiceThatIsGone() {
        for (const bool killed : {true, false}) {
            TempFolder dir;
            ServerProcess server;
            QVERIFY(startService(server, dir.file(QStringLiteral("trovamesh.db"))));
            TfMain main(options(dir));
            main.show();
            QVERIFY(goOnline(main, server));
            if (killed)
                server.kill(); // the logout is refused at once
            else
                server.freeze(); // the logout is accepted and never answered
            QElapsedTimer clock;
            clock.start();
            main.close();
            // The window waits at most 5 s for the logout; the rest is slack for a loaded test machine.
            QVERIFY2(clock.elapsed() < (killed ? 5000 : 8000), qPrintable(QString::number(clock.elapsed())));
            QVERIFY(!main.serviceClient()->loggedIn());
        }
    }
};

QTEST_MAIN(TfMainRealServiceTest)
#include "TfMainRealServiceTest.moc"
