#pragma once

#include <QByteArrayList>

// The dotted IPv4 addresses of this machine's own interfaces, loopback last.
QByteArrayList localIPv4Addresses();
