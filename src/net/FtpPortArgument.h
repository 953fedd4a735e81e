#pragma once

#include <QByteArrayView>
#include <QHostAddress>

// The address and port of a PORT command ("h1,h2,h3,h4,p1,p2"); false when it is not six numbers of 0–255.
bool parseFtpPortArgument(QByteArrayView text, QHostAddress& host, quint16& port);

// "h1,h2,h3,h4,p1,p2" for an IPv4 address and a port.
QByteArray ftpPortArgument(const QHostAddress& host, quint16 port);

// A data connection may only go back to the peer of the control connection, and never to a privileged port:
// otherwise the server could be used to knock on a third machine's doors (the FTP bounce).
bool ftpPortTargetAllowed(const QHostAddress& target, quint16 port, const QHostAddress& controlPeer);
