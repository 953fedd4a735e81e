// The community client against a service that misbehaves: every request ends within the client's time
// limit (shortened here) with the message the user is meant to read.
#include "net/HostileHttp.h"
#include "net/NetTestSupport.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshConnect.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {
// The client's time limit for each request, shortened so that a stalled or trickling reply fails
// quickly; inTime allows this plus 3000 ms of slack.
constexpr int kTimeoutMs = 1500;
// A bare HTTP/1.0 status line; each behaviour appends its own headers and the blank line that ends
// them.
const QByteArray kOk = "HTTP/1.0 200 OK\r\n";

// One misbehaviour: a label for failure output, what the service does with each connection, and
// the transport text expected at the end of every message the client gives.
struct Hostile {
    const char* what;
    HostileService::Behaviour behaviour;
    QString text; // the transport's text inside each message
};

std::vector<Hostile> hostileReplies() {
    return {
        {"huge headers",
         [](QTcpSocket* s, const QByteArray&) {
             // A single header line of 512 KiB of 'a' before the blank line, so the headers alone
             // run past half a megabyte and the client is expected to reject the reply as invalid.
             answerAndClose(s, kOk + "X-Relleno: " + QByteArray(512 * 1024, 'a') + "\r\n\r\nLogin OK");
         },
         QStringLiteral("Respuesta invalida del servidor")},
        {"a length past the body",
         [](QTcpSocket* s, const QByteArray&) { answerAndClose(s, kOk + "Content-Length: 50\r\n\r\nLogin OK"); },
         QStringLiteral("Conexión cerrada por el servidor")},
        {"a redirection loop",
         [](QTcpSocket* s, const QByteArray& request) {
             // Redirects to the request's own target: on "GET /path HTTP/1.0", split(' ').value(1)
             // is "/path". Every hop lands back here until the client gives up with too many
             // redirections.
             answerAndClose(s, "HTTP/1.0 302 Found\r\nLocation: " + request.split(' ').value(1) + "\r\n\r\n");
         },
         QStringLiteral("Demasiadas redirecciones")},
        {"a stalled body",
         [](QTcpSocket* s, const QByteArray&) { s->write(kOk + "Content-Length: 50\r\n\r\nLogin"); },
         QStringLiteral("Tiempo de espera agotado")},
        {"a trickle", [](QTcpSocket* s, const QByteArray&) { trickle(s, kOk + "\r\nLogin OK"); },
         QStringLiteral("Tiempo de espera agotado")},
    };
}

// A TrovameshClient aimed at the hostile service, with its error and info messages collected in
// order. dir is declared before client, so the data folder outlives the client that uses it.
struct Client {
    TempFolder dir;
    QStringList errors, infos;
    std::unique_ptr<TrovameshClient> client;

    explicit Client(const QString& host) {
        ensureApplication();
        ServiceConfig c;
        c.userName = "pepe";
        c.password = "clave";
        c.downloadFolder = "/tmp/";
        c.pickInterface = true;
        c.interfaceAddress = "127.0.0.1";
        c.serviceHost = host;
        c.dataFolder = dir.path();
        c.timeoutMs = kTimeoutMs;
        ServiceMessages m;
        // The callbacks capture this, so a Client must stay where it was built for as long as
        // client lives.
        m.error = [this](const QString& t) { errors << t; };
        m.info = [this](const QString& t) { infos << t; };
        client = std::make_unique<TrovameshClient>(c, m);
    }
};

// Within the limit, plus slack for a loaded machine; a redirection loop may use the limit once per hop.
bool inTime(const QElapsedTimer& clock) { return clock.elapsed() < kTimeoutMs + 3000; }
} // namespace

// For each behaviour, a fresh service and client, then Login, Relogin and connectToService in
// turn. Each call is timed on its own and must end with its own wording around the same transport
// text.
TEST(ServiceHostile, LoginReloginAndConnectGiveTheirMessages) {
    ensureApplication(); // before the first service listens
    for (const Hostile& h : hostileReplies()) {
        HostileService service(h.behaviour);
        Client c(service.hostPort());
        QElapsedTimer clock;
        clock.start();
        // Login reports failure through the error callback rather than throwing: exactly one
        // error, no info message, and the client stays logged out.
        c.client->Login();
        EXPECT_TRUE(inTime(clock)) << h.what << " " << clock.elapsed();
        EXPECT_EQ(c.errors, QStringList{QStringLiteral("Error al entrar a Trovamesh:") + h.text}) << h.what;
        EXPECT_TRUE(c.infos.isEmpty()) << h.what;
        EXPECT_FALSE(c.client->loggedIn());

        clock.restart();
        try {
            // Relogin signals failure by throwing; if it returns, ADD_FAILURE records that case as
            // a failure.
            c.client->Relogin();
            ADD_FAILURE() << h.what << ": relogin went through";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Ha ocurrido un error al comunicarme con el servidor: ") + h.text)
                << h.what;
        }
        EXPECT_TRUE(inTime(clock)) << h.what << " " << clock.elapsed();

        // The service button's sequence: the banner is the first request that meets the service.
        THiloTM::Setup setup;
        setup.dataFolder = c.dir.path();
        // Each call asks the system for a currently free port, so the file server never collides
        // with the hostile service.
        setup.firstPort = [] { return int(freePort()); };
        THiloTM files(setup);
        QStringList errors, general;
        ConnectHooks hooks;
        hooks.error = [&](const QString& t) { errors << t; };
        hooks.generalError = [&](const QString& t) { general << t; };
        clock.restart();
        // connectToService returns false, sends the network message with the transport text after
        // "Error: " to the error hook, and leaves generalError silent.
        EXPECT_FALSE(connectToService(*c.client, files, hooks));
        EXPECT_TRUE(inTime(clock)) << h.what << " " << clock.elapsed();
        EXPECT_EQ(errors, QStringList{QStringLiteral("No me pude conectar a la red, es probable que no estes "
                                                     "conectado(a) a Internet\r\n\r\nError: ") + h.text})
            << h.what;
        EXPECT_TRUE(general.isEmpty()) << h.what;
    }
}
