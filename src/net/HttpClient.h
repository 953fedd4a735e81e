#pragma once

#include "net/HttpReplyParser.h"
#include "net/NetError.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

// The HTTP/1.0 client of the community service: GET and POST, each on a connection of its own, with the
// request headers in the order the service expects, up to five redirections followed, an optional HTTP
// proxy, 15 s to connect and 60 s for a whole request. The synchronous calls wait while the window keeps
// working; the asynchronous POST ends with requestDone().
class HttpClient : public QObject {
    Q_OBJECT
public:
    enum class Request { None, Get, Post };
    Q_ENUM(Request)

    static constexpr int kMaxRedirects = 5;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // An empty host sends directly.
    void setProxy(const QString& host, quint16 port);
    void setAccept(const QByteArray& value) { accept_ = value; }
    void setContentType(const QByteArray& value) { contentType_ = value; }
    void setUserAgent(const QByteArray& value) { agent_ = value; }
    void setConnectTimeout(int ms) { connectMs_ = ms; }
    void setRequestTimeout(int ms) { requestMs_ = ms; }

    // Synchronous: the reply body, or HttpError (a socket failure, a status of 400 or more, an abort).
    QByteArray get(const QUrl& url);
    QByteArray post(const QUrl& url, const QByteArray& body);
    // Asynchronous POST; requestDone() tells how it went and the results below hold the answer.
    void postAsync(const QUrl& url, const QByteArray& body);
    // Stops the running request; an asynchronous one then ends with requestDone(…, kAborted).
    void abort();
    bool busy() const { return request_ != Request::None; }

    // After a request.
    const QByteArray& body() const { return body_; }
    QUrl location() const { return location_; } // the final address after redirections
    QHostAddress peerAddress() const { return peer_; } // the address the last connection reached
    const QByteArray& reasonPhrase() const { return reason_; }
    int status() const { return status_; }
    bool aborted() const { return aborted_; }
    int errorCode() const { return errorCode_; }
    const QString& errorText() const { return errorText_; }
    // The bytes of the last request sent (for diagnosis and tests).
    const QByteArray& lastRequest() const { return lastRequest_; }

Q_SIGNALS:
    void requestDone(HttpClient::Request request, int error);

private:
    void start(Request request, const QUrl& url, const QByteArray& body);
    void sendTo(const QUrl& url);
    QByteArray requestBytes(const QUrl& url) const;
    void onConnected();
    void onReadyRead();
    void onClosed();
    void complete();
    void fail(int code, const QString& text);
    void finish(int error);
    void dropSocket();
    QByteArray waitFor(Request request, const QUrl& url, const QByteArray& body);

    QString proxyHost_;
    quint16 proxyPort_ = 0;
    QByteArray accept_ = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    QByteArray contentType_ = "application/x-www-form-urlencoded";
    QByteArray agent_ = "Mozilla/3.0 (compatible)";
    int connectMs_ = 15000, requestMs_ = 60000;

    Request request_ = Request::None;
    bool postNow_ = false; // the current hop is a POST (a redirection turns it into a GET)
    QByteArray sendBody_;
    QUrl current_;
    int redirects_ = 0;
    QTcpSocket* socket_ = nullptr;
    HttpReplyParser parser_;
    QTimer connectTimer_, requestTimer_;

    QByteArray body_, reason_, lastRequest_;
    QUrl location_;
    QHostAddress peer_;
    int status_ = 0;
    bool aborted_ = false;
    int errorCode_ = 0;
    QString errorText_;
};
