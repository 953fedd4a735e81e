#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>

class QTcpServer;

// A stand-in for the community's web service, on 127.0.0.1 and a port the system picks, on a thread of
// its own (the logout is posted while the window thread waits). Each path answers as scripted; every
// request is kept as received.
class ScriptedService {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray location; // a redirection when set
    };
    struct Request {
        QByteArray path, head, body, bytes;
    };

    explicit ScriptedService(bool silent = false); // silent: accepts and never answers
    ~ScriptedService();

    quint16 port() const { return port_; }
    void reply(const QByteArray& path, Reply r);
    // From now on connections are accepted and never answered.
    void goSilent();
    // Stops listening and drops every connection: the service is gone.
    void close();
    QList<Request> requests() const;
    QByteArrayList paths() const;

private:
    void serve(QTcpServer* server);

    bool silent_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QByteArray, Reply> replies_;
    QList<Request> requests_;
    QThread thread_;
    QTcpServer* server_ = nullptr;
};
