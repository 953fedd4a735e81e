/*
 * Serves a loopback port where each connection's bytes are gathered until a request is whole, then
 * passes the socket and the request to the scripted behaviour. Two helpers script common replies:
 * one that answers and closes, one that drips bytes forever.
 */
#include "net/HostileHttp.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

HostileService::HostileService(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        QTcpSocket* socket = server_.nextPendingConnection();
        socket->setParent(&server_);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            const qsizetype head = request->indexOf("\r\n\r\n");
            if (head < 0)
                return;
            const qsizetype at = request->indexOf("Content-Length: ");
            const qsizetype length =
                at < 0 ? 0 : request->mid(at + 16, request->indexOf("\r\n", at) - at - 16).toLongLong();
            // head + 4 steps past the blank line that ends the head.
            if (request->size() < head + 4 + length)
                return;
            ++requests;
            behaviour_(socket, *request);
            request->clear();
        });
    });
}

QString HostileService::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void answerAndClose(QTcpSocket* socket, const QByteArray& bytes) {
    socket->write(bytes);
    socket->disconnectFromHost();
}

void trickle(QTcpSocket* socket, const QByteArray& bytes) {
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, bytes, sent] {
        // sent counts every byte ever written, and the modulo restarts the text: a 3-byte text
        // goes out as bytes 0, 1, 2, 0, 1, and so on.
        socket->write(bytes.mid(*sent % bytes.size(), 1));
        ++*sent;
    });
    timer->start(20);
}
