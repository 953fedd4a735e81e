#include "ScriptedService.h"

#include "net/NetTestSupport.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

ScriptedService::ScriptedService(bool silent) : silent_(silent) {
    ensureApplication();
    // The server is created in the started handler so it lives on the service's thread. The
    // semaphore holds the constructor until port_ is set.
    QSemaphore ready;
    QObject::connect(&thread_, &QThread::started, [this, &ready] {
        server_ = new QTcpServer;
        server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
        port_ = server_->serverPort();
        serve(server_);
        ready.release();
    });
    thread_.start();
    ready.acquire();
}

ScriptedService::~ScriptedService() {
    // The thread is told to quit from here, not from a posted call: a thread that quits inside the call
    // can free its event dispatcher while postEvent on this thread is still waking it.
    QMetaObject::invokeMethod(
        server_,
        [this] {
            // Deleting the server also deletes its accepted sockets, which are parented to it when
            // they arrive.
            delete server_;
            server_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ScriptedService::reply(const QByteArray& path, Reply r) {
    QMutexLocker lock(&mutex_);
    replies_[path] = std::move(r);
}

void ScriptedService::goSilent() {
    QMutexLocker lock(&mutex_);
    silent_ = true;
}

void ScriptedService::close() {
    QMetaObject::invokeMethod(
        server_,
        [this] {
            server_->close();
            // Each accepted socket is a child of the server, so this drops every open connection.
            qDeleteAll(server_->findChildren<QTcpSocket*>());
        },
        Qt::BlockingQueuedConnection);
}

QList<ScriptedService::Request> ScriptedService::requests() const {
    QMutexLocker lock(&mutex_);
    // Returns a copy taken under the lock, so the caller gets a snapshot that the server thread
    // cannot change underneath it.
    return requests_;
}

QByteArrayList ScriptedService::paths() const {
    QByteArrayList out;
    for (const Request& r : requests())
        out << r.path;
    return out;
}

void ScriptedService::serve(QTcpServer* server) {
    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            // Parenting the socket to the server ties its lifetime to the server's, so close() and
            // the destructor can reach it.
            socket->setParent(server);
            {
                QMutexLocker lock(&mutex_);
                // A silent service keeps the socket open but never connects readyRead, so the
                // client waits without an answer.
                if (silent_)
                    continue;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Partial reads pile up in the socket's "got" property until the head and the
                // whole body have arrived.
                QByteArray bytes = socket->property("got").toByteArray() + socket->readAll();
                socket->setProperty("got", bytes);
                const qsizetype end = bytes.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request request;
                request.head = bytes.left(end + 4);
                // mid(15) skips the 15 characters of "content-length:". With no such header the
                // body length is taken as 0.
                qsizetype length = 0;
                for (const QByteArray& line : request.head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (bytes.size() < end + 4 + length)
                    return;
                request.body = bytes.mid(end + 4);
                request.bytes = bytes;
                // The path is the second word of the request line: "POST /bintrova/nuevo.php
                // HTTP/1.1" gives "/bintrova/nuevo.php".
                request.path = request.head.split(' ').value(1);
                Reply r;
                {
                    QMutexLocker lock(&mutex_);
                    requests_ << request;
                    // A path with no scripted reply is answered with 404 and the body "no".
                    r = replies_.value(request.path, Reply{404, "no", {}});
                }
                // Any status below 400 is labelled OK and anything else Not Found. Content-Length
                // lets the client read the body before the disconnect.
                QByteArray answer = "HTTP/1.0 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Not Found");
                answer += "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\n";
                if (!r.location.isEmpty())
                    answer += "Location: " + r.location + "\r\n";
                answer += "\r\n" + r.body;
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
}
