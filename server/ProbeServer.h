#pragma once

#include "net/FtpServer.h"

#include <QHostAddress>

// The anonymous FTP server a client logs into to find which of its interfaces reaches the Internet: USER
// anonymous with any password is let in, nobody else, and no file is ever served.
class ProbeServer : public FtpServer {
    Q_OBJECT
public:
    explicit ProbeServer(QObject* parent = nullptr);
};
