/*
 * Drives a hand-written TCP control connection to a loopback port, waiting on socket state and
 * line arrival through waitUntil so this thread's servers keep running meanwhile.
 */
#include "net/RawControl.h"

#include "net/NetTestSupport.h"

bool RawControl::open(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    return waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
}

void RawControl::send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
}

QByteArray RawControl::line(int ms) {
    if (!waitUntil([&] { return socket_.canReadLine(); }, ms))
        return {};
    QByteArray text = socket_.readLine();
    // Strips any mix of trailing CR and LF, so both "220 x\r\n" and "220 x\n" give "220 x".
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

bool RawControl::waitClosed(int ms) {
    return waitUntil([&] { return socket_.state() == QAbstractSocket::UnconnectedState; }, ms);
}
