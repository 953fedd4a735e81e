#pragma once

#include "net/FtpServerHooks.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class FtpSession;
class QTcpServer;

// The small file server the members fetch songs from: an FTP subset (USER, PASS, TYPE, REST, PORT, RETR,
// QUIT), active data connections only, event-driven on the thread that owns it. The owner decides who logs
// in and which file a RETR gets through FtpServerHooks.
class FtpServer : public QObject {
    Q_OBJECT
public:
    explicit FtpServer(QObject* parent = nullptr);
    ~FtpServer() override;

    void setListenAddress(const QHostAddress& address) { address_ = address; }
    void setPort(quint16 port) { port_ = port; }
    // The port asked for; after listening on port 0 the one the system picked.
    quint16 port() const { return port_; }
    void setBanner(const QByteArray& banner) { banner_ = banner; }
    void setMaxClients(int count) { maxClients_ = count; }
    void setHooks(FtpServerHooks hooks) { hooks_ = std::move(hooks); }
    const FtpServerHooks& hooks() const { return hooks_; }

    // Limits: a control connection without a command, a connection not logged in by the login limit, or a
    // data connection without progress, is closed. The login limit keeps silent peers from holding the few
    // places for the length of the idle limit.
    static constexpr int kLoginTimeoutMs = 30 * 1000;
    void setIdleTimeout(int ms) { idleMs_ = ms; }
    void setLoginTimeout(int ms) { loginMs_ = ms; }
    void setDataStallTimeout(int ms) { stallMs_ = ms; }
    int idleTimeout() const { return idleMs_; }
    int loginTimeout() const { return loginMs_; }
    int dataStallTimeout() const { return stallMs_; }

    // Starts listening; false when the system refused (see lastError()).
    bool start();
    // Stops listening and closes every connection.
    void stop();
    bool isListening() const;
    QAbstractSocket::SocketError lastError() const { return lastError_; }
    QString errorString() const { return errorString_; }

    int clientCount() const { return int(sessions_.size()); }
    QList<FtpSession*> sessions() const { return sessions_; }

Q_SIGNALS:
    void clientCountChanged(int count);

private:
    void acceptConnections();

    QTcpServer* listener_ = nullptr;
    QHostAddress address_ = QHostAddress::AnyIPv4;
    quint16 port_ = 21;
    QByteArray banner_ = "220 Ready";
    int maxClients_ = 3;
    int idleMs_ = 5 * 60 * 1000;
    int loginMs_ = kLoginTimeoutMs;
    int stallMs_ = 60 * 1000;
    FtpServerHooks hooks_;
    QList<FtpSession*> sessions_;
    QAbstractSocket::SocketError lastError_ = QAbstractSocket::UnknownSocketError;
    QString errorString_;
};
