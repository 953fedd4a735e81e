#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// A web service on 127.0.0.1 (a port the system picks) that reads each request whole and then hands the
// connection to a scripted behaviour, for replies no honest server sends. Runs on the test's thread: the
// synchronous clients keep its events going while they wait.
class HostileService {
public:
    using Behaviour = std::function<void(QTcpSocket*, const QByteArray& request)>;

    explicit HostileService(Behaviour behaviour);
    QString url(const QString& path = QStringLiteral("/bintrova/login.php")) const;
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }

    int requests = 0;

private:
    QTcpServer server_;
    Behaviour behaviour_;
};

// Writes bytes and closes the connection once they are out.
void answerAndClose(QTcpSocket* socket, const QByteArray& bytes);
// Sends the bytes one at a time, 20 ms apart and over again, for as long as the connection lasts.
void trickle(QTcpSocket* socket, const QByteArray& bytes);
