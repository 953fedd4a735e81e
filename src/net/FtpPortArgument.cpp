/*
 * Converts between an IPv4 address with a port and the six comma-separated decimal fields of a
 * PORT or PASV argument. It also checks a requested data target against the peer of the control
 * connection.
 */
#include "net/FtpPortArgument.h"

#include <QByteArray>
#include <QList>

bool parseFtpPortArgument(QByteArrayView text, QHostAddress& host, quint16& port) {
    const QList<QByteArray> parts = text.toByteArray().trimmed().split(',');
    if (parts.size() != 6)
        return false;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const QByteArray part = parts[i].trimmed();
        // Each field must be one to three ASCII digits, so signs, inner blanks and 0256 are
        // rejected.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
        values[i] = part.toInt();
        if (values[i] > 255)
            return false;
    }
    host = QHostAddress(quint32(values[0]) << 24 | quint32(values[1]) << 16 | quint32(values[2]) << 8 |
                        quint32(values[3]));
    // For example, fields 4,1 give port 1025.
    port = quint16(values[4] << 8 | values[5]);
    return true;
}

QByteArray ftpPortArgument(const QHostAddress& host, quint16 port) {
    bool ok = false;
    const quint32 a = host.toIPv4Address(&ok);
    QByteArray text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QByteArray::number((a >> shift) & 0xff) + ',';
    return text + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 0xff);
}

bool ftpPortTargetAllowed(const QHostAddress& target, quint16 port, const QHostAddress& controlPeer) {
    // Ports below 1024 are refused, as is any address other than the control peer. IPv4-mapped
    // IPv6 forms compare equal to their plain IPv4 address.
    return port >= 1024 && target.isEqual(controlPeer, QHostAddress::ConvertV4MappedToIPv4);
}
