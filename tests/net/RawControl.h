#pragma once

#include <QByteArray>
#include <QTcpSocket>

// A control connection typed by hand, for bytes no polite client would send.
class RawControl {
public:
    bool open(quint16 port);
    void send(const QByteArray& bytes);
    // The next reply line without its CR LF; empty when none came in time.
    QByteArray line(int ms = 10000);
    bool waitClosed(int ms = 10000);
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
};
