/*
 * Collects this machine's IPv4 interface addresses as dotted text: the addresses that are not
 * loopback first, then the loopback ones.
 */
#include "net/LocalAddresses.h"

#include <QNetworkInterface>

QByteArrayList localIPv4Addresses() {
    QByteArrayList outward, loopback;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        (address.isLoopback() ? loopback : outward).append(address.toString().toLatin1());
    }
    return outward + loopback;
}
