// The HTTP client against a scripted service that misbehaves: huge headers, a wrong Content-Length, a
// redirection loop, a body that stalls, a reply that trickles in forever. Each ends in its error code and
// text, within the client's time-outs (shortened here so the test runs fast).
#include "net/HttpClient.h"
#include "net/HostileHttp.h"
#include "net/NetTestSupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shortened time-outs; every case has to end within kRequestMs plus 3000 ms of slack.
constexpr int kConnectMs = 2000, kRequestMs = 1500;

struct Outcome {
    int code = 0;
    QString text;
    QByteArray body;
    qint64 ms = 0;
};

// One POST on a fresh client: a thrown HttpError fills code and text, success leaves code 0 and
// text empty with the body kept, and ms is measured either way.
Outcome postTo(const QString& url) {
    HttpClient http;
    http.setConnectTimeout(kConnectMs);
    http.setRequestTimeout(kRequestMs);
    Outcome o;
    QElapsedTimer clock;
    clock.start();
    try {
        o.body = http.post(QUrl(url), "&Usuario=pepe");
    } catch (const HttpError& e) {
        o.code = e.code();
        o.text = e.text();
    }
    o.ms = clock.elapsed();
    return o;
}

const QString kBadReply = QStringLiteral("Respuesta invalida del servidor");
const QString kClosed = QStringLiteral("Conexión cerrada por el servidor");
const QString kTimedOut = QStringLiteral("Tiempo de espera agotado");

} // namespace

TEST(HttpHostile, EachMisbehaviourEndsInItsErrorWithinTheTimeOuts) {
    ensureApplication();
    const QByteArray ok = "HTTP/1.0 200 OK\r\n";
    const struct {
        const char* what;
        HostileService::Behaviour behaviour;
        int code;
        QString text;
        QByteArray body;
    } cases[] = {
        {"one header of 1 MB", [&](QTcpSocket* s, const QByteArray&) {
             // A single header line of 1 MiB is refused as a bad reply.
             answerAndClose(s, ok + "X-Relleno: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\nLogin OK");
         }, NetCode::kBadReply, kBadReply, {}},
        {"ten thousand header lines", [&](QTcpSocket* s, const QByteArray&) {
             QByteArray head = ok;
             for (int i = 0; i < 10000; ++i)
                 head += "X-" + QByteArray::number(i) + ": valor\r\n";
             answerAndClose(s, head + "\r\nLogin OK");
         }, NetCode::kBadReply, kBadReply, {}},
        {"headers that never end, kept open", [&](QTcpSocket* s, const QByteArray&) {
             // 200 KiB of header with no end and the socket left open: a bad reply on size, not a
             // time-out.
             s->write(ok + "X-Relleno: " + QByteArray(200 * 1024, 'b'));
         }, NetCode::kBadReply, kBadReply, {}},
        {"a length longer than the body", [&](QTcpSocket* s, const QByteArray&) {
             // Declares 100 bytes, sends 8 and closes: the early close gives kClosed.
             answerAndClose(s, ok + "Content-Length: 100\r\n\r\nLogin OK");
         }, NetCode::kClosed, kClosed, {}},
        {"a length shorter than the body", [&](QTcpSocket* s, const QByteArray&) {
             // Declares 5 bytes: only "Login" becomes the body and the rest is ignored.
             answerAndClose(s, ok + "Content-Length: 5\r\n\r\nLogin OK and more");
         }, 0, {}, "Login"},
        {"a negative length", [&](QTcpSocket* s, const QByteArray&) {
             answerAndClose(s, ok + "Content-Length: -8\r\n\r\nLogin OK");
         }, NetCode::kBadReply, kBadReply, {}},
        {"a length that is no number", [&](QTcpSocket* s, const QByteArray&) {
             answerAndClose(s, ok + "Content-Length: 8x\r\n\r\nLogin OK");
         }, NetCode::kBadReply, kBadReply, {}},
        {"a length of a terabyte", [&](QTcpSocket* s, const QByteArray&) {
             // 1099511627776 is 2^40 bytes.
             answerAndClose(s, ok + "Content-Length: 1099511627776\r\n\r\nLogin OK");
         }, NetCode::kBadReply, kBadReply, {}},
        {"a redirection to itself", [&](QTcpSocket* s, const QByteArray&) {
             answerAndClose(s, "HTTP/1.0 302 Found\r\nLocation: /bintrova/login.php\r\n\r\n");
         }, NetCode::kTooManyRedirects, QStringLiteral("Demasiadas redirecciones"), {}},
        {"two pages redirecting to each other", [&](QTcpSocket* s, const QByteArray& request) {
             // The first request is the POST to the login page, which is sent to /a; GET /a is
             // sent to /b and GET /b back to /a, until the hop limit.
             const QByteArray next = request.startsWith("GET /a ") ? "/b" : "/a";
             answerAndClose(s, "HTTP/1.0 307 Temporary\r\nLocation: " + next + "\r\n\r\n");
         }, NetCode::kTooManyRedirects, QStringLiteral("Demasiadas redirecciones"), {}},
        {"a body that stalls with the connection open", [&](QTcpSocket* s, const QByteArray&) {
             s->write(ok + "Content-Length: 100\r\n\r\nLogin");
         }, NetCode::kTimedOut, kTimedOut, {}},
        {"a status line that trickles in forever", [&](QTcpSocket* s, const QByteArray&) {
             // One byte every 20 ms keeps data arriving, yet the case still ends in kTimedOut
             // within the bound below, so arriving bytes do not hold a request open past its
             // time-out.
             trickle(s, "HTTP/1.0 200 OK padding padding ");
         }, NetCode::kTimedOut, kTimedOut, {}},
        {"a body that trickles in forever", [&](QTcpSocket* s, const QByteArray&) {
             s->write(ok + "\r\n");
             trickle(s, "Login OK ");
         }, NetCode::kTimedOut, kTimedOut, {}},
        {"a reset in the middle of the body", [&](QTcpSocket* s, const QByteArray&) {
             s->write(ok + "Content-Length: 100\r\n\r\nLogin");
             s->flush();
             // After 50 ms abort() resets the connection with the body 95 bytes short, which gives
             // kClosed, as an early clean close does.
             QTimer::singleShot(50, s, [s] { s->abort(); });
         }, NetCode::kClosed, kClosed, {}},
    };
    for (const auto& c : cases) {
        // A new service for each case, so no request count or socket carries over.
        HostileService service(c.behaviour);
        const Outcome o = postTo(service.url());
        EXPECT_EQ(o.code, c.code) << c.what << ": " << o.text.toStdString();
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_EQ(o.body, c.body) << c.what;
        // Never past the request's time-out (plus the slack of a loaded machine).
        EXPECT_LT(o.ms, kRequestMs + 3000) << c.what;
    }
}

TEST(HttpHostile, ARedirectionLoopStopsAfterFiveHops) {
    ensureApplication();
    HostileService loop([](QTcpSocket* s, const QByteArray&) {
        answerAndClose(s, "HTTP/1.0 301 Moved\r\nLocation: /trovamesh/dbanner.gif\r\n\r\n");
    });
    HttpClient http;
    EXPECT_THROW(http.get(QUrl(loop.url(QStringLiteral("/trovamesh/dbanner.gif")))), HttpError);
    // The first request plus kMaxRedirects followed hops each reached the service; the last
    // redirection was not followed.
    EXPECT_EQ(loop.requests, HttpClient::kMaxRedirects + 1);
    // The client is usable again at once.
    HostileService fine([](QTcpSocket* s, const QByteArray&) { answerAndClose(s, "HTTP/1.0 200 OK\r\n\r\nGIF89a"); });
    EXPECT_EQ(http.get(QUrl(fine.url(QStringLiteral("/trovamesh/dbanner.gif")))), "GIF89a");
}
