/*
 * Owns the listening socket and the list of live FtpSession objects. start() creates a QTcpServer
 * and records the port it actually got. acceptConnections() turns each pending connection into a
 * session, up to maxClients_, and each session's closed signal removes and deletes it. Connections
 * over the limit get a 421 reply and are closed without a session. clientCountChanged() follows
 * every change to the list.
 */
#include "net/FtpServer.h"

#include "net/FtpSession.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

FtpServer::FtpServer(QObject* parent) : QObject(parent) {}

FtpServer::~FtpServer() { stop(); }

bool FtpServer::start() {
    // A server that is already listening is left unchanged.
    if (isListening())
        return true;
    delete listener_;
    listener_ = new QTcpServer(this);
    // A burst of connections waits in the kernel's queue rather than being refused there.
    listener_->setListenBacklogSize(1024);
    connect(listener_, &QTcpServer::newConnection, this, &FtpServer::acceptConnections);
    if (!listener_->listen(address_, port_)) {
        lastError_ = listener_->serverError();
        errorString_ = listener_->errorString();
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    // After listen() on port 0, the port the system picked replaces port_, so port() reports it.
    port_ = listener_->serverPort();
    lastError_ = QAbstractSocket::UnknownSocketError;
    errorString_.clear();
    return true;
}

void FtpServer::stop() {
    if (listener_ != nullptr) {
        listener_->close();
        delete listener_;
        listener_ = nullptr;
    }
    // The loop walks a copy because the slot for closed() removes entries from sessions_.
    for (FtpSession* session : QList<FtpSession*>(sessions_))
        session->close();
}

bool FtpServer::isListening() const { return listener_ != nullptr && listener_->isListening(); }

void FtpServer::acceptConnections() {
    while (listener_ != nullptr && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        // At the limit, the socket is parented here so it is deleted with the server if it
        // outlives both the timer and the disconnect.
        if (sessions_.size() >= maxClients_) {
            socket->setParent(this);
            socket->write("421 Too many users connected.\r\n");
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                socket->deleteLater();
            } else {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A peer that never reads does not keep the socket forever.
                QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
            }
            continue;
        }
        auto* session = new FtpSession(*this, socket);
        session->setParent(this);
        sessions_.append(session);
        connect(session, &FtpSession::closed, this, [this](FtpSession* closed) {
            sessions_.removeOne(closed);
            closed->deleteLater();
            Q_EMIT clientCountChanged(int(sessions_.size()));
        });
        // The banner is the first reply every accepted client receives.
        session->reply(banner_);
        Q_EMIT clientCountChanged(int(sessions_.size()));
    }
}
