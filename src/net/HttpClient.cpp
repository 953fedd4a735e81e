/*
 * Runs one HTTP/1.0 request at a time, using a fresh QTcpSocket for each hop. start() resets the
 * results and starts the whole-request timer, sendTo() connects for each hop, onConnected() writes
 * the request, and the socket's reads feed HttpReplyParser. complete() then either follows a
 * redirection through sendTo() or ends the request. Every outcome goes through finish(), which
 * clears request_, stops both timers, drops the socket and emits requestDone(); waitFor() turns
 * that signal into a return value or an HttpError.
 */
#include "net/HttpClient.h"

#include <QEventLoop>
#include <QTcpSocket>

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    // Both timers end the request as kTimedOut. The connect timer covers each hop, and the request
    // timer covers the whole request, redirections included.
    for (QTimer* t : {&connectTimer_, &requestTimer_}) {
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this,
                [this] { fail(NetCode::kTimedOut, QStringLiteral("Tiempo de espera agotado")); });
    }
}

HttpClient::~HttpClient() { dropSocket(); }

void HttpClient::setProxy(const QString& host, quint16 port) {
    proxyHost_ = host;
    proxyPort_ = port;
}

QByteArray HttpClient::get(const QUrl& url) { return waitFor(Request::Get, url, {}); }

QByteArray HttpClient::post(const QUrl& url, const QByteArray& body) { return waitFor(Request::Post, url, body); }

void HttpClient::postAsync(const QUrl& url, const QByteArray& body) { start(Request::Post, url, body); }

QByteArray HttpClient::waitFor(Request request, const QUrl& url, const QByteArray& body) {
    QEventLoop loop;
    bool done = false;
    // done catches a requestDone() that was already emitted inside start(), as for an address that
    // is not http; without it, loop.exec() would wait for a signal that has already passed.
    const auto link = connect(this, &HttpClient::requestDone, &loop, [&] {
        done = true;
        loop.quit();
    });
    start(request, url, body);
    if (!done)
        loop.exec();
    disconnect(link);
    // An errorCode_ of 0 means success. Any failure, a status of 400 or more included, is thrown
    // with its code and text.
    if (errorCode_ != 0)
        throw HttpError(errorCode_, errorText_);
    return body_;
}

void HttpClient::abort() {
    if (request_ == Request::None)
        return;
    aborted_ = true;
    fail(NetCode::kAborted, QStringLiteral("Conexión abortada"));
}

void HttpClient::start(Request request, const QUrl& url, const QByteArray& body) {
    // All results of the previous request are cleared. The request timer starts only here, so
    // redirections share its time.
    dropSocket();
    request_ = request;
    postNow_ = request == Request::Post;
    sendBody_ = body;
    redirects_ = 0;
    body_.clear();
    reason_.clear();
    status_ = 0;
    aborted_ = false;
    errorCode_ = 0;
    errorText_.clear();
    peer_ = QHostAddress();
    requestTimer_.start(requestMs_);
    sendTo(url);
}

void HttpClient::sendTo(const QUrl& url) {
    dropSocket();
    current_ = url;
    // location_ follows each hop, so after redirections it holds the last address tried.
    location_ = url;
    parser_ = HttpReplyParser();
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        fail(NetCode::kHostNotFound, QStringLiteral("Dirección invalida: ") + url.toString());
        return;
    }
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &HttpClient::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpClient::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpClient::onClosed);
    // RemoteHostClosedError is left to onClosed(). Any other socket error ends the request with
    // its mapped code.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the end of an HTTP/1.0 reply; disconnected() follows
        const NetFailure failure = socketFailure(error);
        fail(failure.code, failure.text);
    });
    connectTimer_.start(connectMs_);
    // Through a proxy, the socket connects to the proxy and requestBytes() writes the full address
    // as the target.
    if (proxyHost_.isEmpty())
        socket_->connectToHost(url.host(), quint16(url.port(80)));
    else
        socket_->connectToHost(proxyHost_, proxyPort_);
}

QByteArray HttpClient::requestBytes(const QUrl& url) const {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());
    if (!proxyHost_.isEmpty())
        target = "http://" + host + target;

    QByteArray bytes = (postNow_ ? "POST " : "GET ") + target + " HTTP/1.0\r\n";
    bytes += "Accept: " + accept_ + "\r\n";
    if (postNow_)
        bytes += "Content-Type: " + contentType_ + "\r\n";
    bytes += "User-Agent: " + agent_ + "\r\n";
    bytes += "Host: " + host + "\r\n";
    if (postNow_)
        bytes += "Content-Length: " + QByteArray::number(sendBody_.size()) + "\r\n";
    bytes += "\r\n";
    if (postNow_)
        bytes += sendBody_;
    return bytes;
}

void HttpClient::onConnected() {
    connectTimer_.stop();
    peer_ = socket_->peerAddress();
    // The request is built only after connecting, from current_, so each redirection hop gets its
    // own request; peer_ records the address this hop reached.
    lastRequest_ = requestBytes(current_);
    socket_->write(lastRequest_);
}

// With a Content-Length the reply can end here, before the server closes; otherwise it ends in
// onClosed().
void HttpClient::onReadyRead() {
    parser_.feed(socket_->readAll());
    if (parser_.bad())
        fail(NetCode::kBadReply, QStringLiteral("Respuesta invalida del servidor"));
    else if (parser_.done())
        complete();
}

void HttpClient::onClosed() {
    if (socket_ == nullptr)
        return;
    parser_.feed(socket_->readAll());
    // finish() lets a body without Content-Length end at the close; any other unfinished reply
    // fails as kClosed.
    parser_.finish();
    if (parser_.done())
        complete();
    else
        fail(NetCode::kClosed, QStringLiteral("Conexión cerrada por el servidor"));
}

void HttpClient::complete() {
    dropSocket();
    status_ = parser_.status();
    reason_ = parser_.reason();
    const QByteArray target = parser_.header("Location");
    // Only a 3xx with a Location is followed. The sixth one fails, because redirects_ then exceeds
    // kMaxRedirects, which is 5.
    if (status_ >= 300 && status_ < 400 && !target.isEmpty()) {
        if (++redirects_ > kMaxRedirects) {
            fail(NetCode::kTooManyRedirects, QStringLiteral("Demasiadas redirecciones"));
            return;
        }
        // 307 keeps the method; the others turn a POST into a GET, as browsers do.
        if (status_ != 307)
            postNow_ = false;
        // A relative Location is resolved against the current hop's address.
        sendTo(current_.resolved(QUrl::fromEncoded(target)));
        return;
    }
    // The body is kept even for an error status, so body() still shows what came with it.
    body_ = parser_.body();
    if (status_ >= 400) {
        fail(status_, QString::number(status_) + QLatin1Char(' ') + QString::fromLatin1(reason_));
        return;
    }
    finish(0);
}

void HttpClient::fail(int code, const QString& text) {
    // Once a request has finished, late timer or socket failures are ignored.
    if (request_ == Request::None)
        return;
    errorCode_ = code;
    errorText_ = text;
    if (!aborted_ && code == NetCode::kAborted)
        aborted_ = true;
    finish(code);
}

void HttpClient::finish(int error) {
    // request_ is cleared before requestDone(), so a handler may start the next request at once.
    const Request request = request_;
    request_ = Request::None;
    connectTimer_.stop();
    requestTimer_.stop();
    dropSocket();
    Q_EMIT requestDone(request, error);
}

void HttpClient::dropSocket() {
    if (socket_ == nullptr)
        return;
    socket_->disconnect(this);
    socket_->abort();
    // deleteLater() is used because this can run inside one of the socket's own signal handlers.
    socket_->deleteLater();
    socket_ = nullptr;
}
