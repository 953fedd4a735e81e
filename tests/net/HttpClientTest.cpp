// The HTTP/1.0 client against a small canned server on loopback: the request bytes, redirections, errors.
#include "net/HttpClient.h"
#include "net/NetTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers each connection with the next canned reply and keeps what each request sent.
class CannedServer {
public:
    // Each accepted connection takes the next index; its bytes gather in requests[index] until the
    // head and any Content-Length body are in, and then the reply at that index is written and the
    // connection closed.
    explicit CannedServer(QList<QByteArray> replies) : replies_(std::move(replies)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            const int index = int(requests.size());
            requests.append(QByteArray());
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                requests[index] += socket->readAll();
                const QByteArray& r = requests[index];
                const qsizetype head = r.indexOf("\r\n\r\n");
                if (head < 0)
                    return;
                const qsizetype lengthAt = r.indexOf("Content-Length: ");
                const qsizetype length = lengthAt < 0 ? 0 : r.mid(lengthAt + 16, r.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
                if (r.size() < head + 4 + length)
                    return;
                // Past the end of the list the last reply repeats, and an empty list sends
                // nothing: with replies {a, b}, the third connection gets b.
                socket->write(replies_.value(index, replies_.isEmpty() ? QByteArray() : replies_.last()));
                socket->disconnectFromHost();
            });
            // Each socket is freed once the client has disconnected.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    QList<QByteArray> requests;

private:
    QTcpServer server_;
    QList<QByteArray> replies_;
};

class Http : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

} // namespace

TEST_F(Http, PostSendsHttp10WithTheFiveHeadersInOrder) {
    CannedServer server({"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nLogin OK"});
    HttpClient http;
    const QByteArray body = "&Usuario=pepe&Contras=a%26b";
    EXPECT_EQ(http.post(QUrl(server.base() + QStringLiteral("/bintrova/login.php")), body), "Login OK");
    ASSERT_EQ(server.requests.size(), 1);
    // The exact bytes: HTTP/1.0, five headers in this order, Host with the explicit port, and
    // Content-Length from the body's size, 27 bytes here.
    EXPECT_EQ(server.requests[0], "POST /bintrova/login.php HTTP/1.0\r\n"
                                  "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                  "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                                  "\r\n" + body);
    EXPECT_EQ(http.peerAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(http.reasonPhrase(), "OK");
    // Without a redirection, location() is the requested URL itself.
    EXPECT_EQ(http.location(), QUrl(server.base() + QStringLiteral("/bintrova/login.php")));
}

TEST_F(Http, RedirectionsAreFollowedUpToFive) {
    const QByteArray hop = "HTTP/1.0 302 Moved\r\nLocation: /next\r\n\r\n";
    // Five 302s and then a 200; each hop is a new connection, so the sixth request gets the 200.
    CannedServer five({hop, hop, hop, hop, hop, "HTTP/1.0 200 Fine\r\n\r\nbanner"});
    HttpClient http;
    EXPECT_EQ(http.get(QUrl(five.base() + QStringLiteral("/trovamesh/dbanner.gif"))), "banner");
    // location() ends at the last hop's target, /next resolved against the server's base.
    EXPECT_EQ(http.location(), QUrl(five.base() + QStringLiteral("/next")));
    EXPECT_EQ(http.reasonPhrase(), "Fine");
    EXPECT_TRUE(five.requests[0].startsWith("GET /trovamesh/dbanner.gif HTTP/1.0\r\n"));
    // A GET sends no Content-Length.
    EXPECT_FALSE(five.requests[0].contains("Content-Length"));

    // With six 302s the sixth redirection is one past the limit, and get() throws
    // kTooManyRedirects.
    CannedServer six({hop, hop, hop, hop, hop, hop, "HTTP/1.0 200 OK\r\n\r\nnever"});
    try {
        http.get(QUrl(six.base() + QStringLiteral("/a")));
        FAIL() << "six redirections were followed";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.code(), NetCode::kTooManyRedirects);
    }
}

TEST_F(Http, FailuresCarryACodeAndAText) {
    CannedServer missing({"HTTP/1.0 404 Not Found\r\n\r\nnope"});
    HttpClient http;
    const struct {
        QUrl url;
        int code;
    } cases[] = {
        {QUrl(missing.base() + QStringLiteral("/x")), 404},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freePort())), NetCode::kRefused},
        {QUrl(QStringLiteral("http://no-such-host.invalid/")), NetCode::kHostNotFound},
    };
    for (const auto& c : cases) {
        try {
            http.get(c.url);
            ADD_FAILURE() << c.url.toString().toStdString();
        } catch (const HttpError& e) {
            EXPECT_EQ(e.code(), c.code) << c.url.toString().toStdString();
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

TEST_F(Http, ASilentServerTimesOut) {
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    HttpClient http;
    // silent accepts but never answers, so the 300 ms request time-out ends the call.
    http.setRequestTimeout(300);
    try {
        http.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.code(), NetCode::kTimedOut);
    }
}

TEST_F(Http, AsyncPostSignalsCompletionAndCanBeAborted) {
    CannedServer server({"HTTP/1.0 200 OK\r\n\r\nnombre=a.mp3"});
    HttpClient http;
    int error = -1;
    QObject::connect(&http, &HttpClient::requestDone, [&](HttpClient::Request, int e) { error = e; });
    http.postAsync(QUrl(server.base() + QStringLiteral("/bintrova/busca.php")), "usuario=a&cadena=abc");
    ASSERT_TRUE(waitUntil([&] { return error >= 0; }));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(http.body(), "nombre=a.mp3");

    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    error = -1;
    http.postAsync(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), "x");
    // Abort right after postAsync against a server that would never answer: requestDone still
    // comes, with kAborted, and aborted() stays true afterwards.
    http.abort();
    ASSERT_TRUE(waitUntil([&] { return error >= 0; }));
    EXPECT_EQ(error, NetCode::kAborted);
    EXPECT_TRUE(http.aborted());
}

TEST_F(Http, ProxyGetsTheWholeAddress) {
    CannedServer proxy({"HTTP/1.0 200 OK\r\n\r\nok"});
    HttpClient http;
    http.setProxy(QStringLiteral("127.0.0.1"), proxy.port());
    EXPECT_EQ(http.get(QUrl(QStringLiteral("http://service.example/trovamesh/durl.txt"))), "ok");
    // Through a proxy the request line carries the absolute URL, and Host names the origin, not
    // the proxy.
    EXPECT_TRUE(proxy.requests[0].startsWith("GET http://service.example/trovamesh/durl.txt HTTP/1.0\r\n"));
    EXPECT_TRUE(proxy.requests[0].contains("\r\nHost: service.example\r\n"));
}
