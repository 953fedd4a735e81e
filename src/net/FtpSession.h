#pragma once

#include "net/FtpCommandLine.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class FtpServer;
class QTcpSocket;

// One peer's control connection to the file server, with its data connection while a RETR runs. Every
// byte the peer sends is treated as hostile: lines are capped, idle connections closed, PORT only goes back
// to the peer itself, and a file is streamed in slices, never read whole.
class FtpSession : public QObject {
    Q_OBJECT
public:
    // Answers waiting for a peer beyond this stop the reading of its commands until they drain.
    static constexpr qint64 kMaxPendingReplies = 64 * 1024;

    FtpSession(FtpServer& server, QTcpSocket* control);
    ~FtpSession() override;

    QHostAddress peerAddress() const;
    // Sends bytes to the peer exactly as given (a raw reply line carries its own CR LF).
    void sendRaw(QByteArrayView bytes);
    void reply(QByteArrayView line); // adds CR LF

    const QByteArray& homeDirectory() const { return home_; }
    void setHomeDirectory(const QByteArray& folder) { home_ = folder; }
    int userValue() const { return userValue_; }
    void setUserValue(int value) { userValue_ = value; }
    // A text the owner keeps with the connection (the peer's nickname).
    const QByteArray& userText() const { return userText_; }
    void setUserText(const QByteArray& text) { userText_ = text; }
    bool loggedIn() const { return loggedIn_; }
    bool transferring() const { return transferActive_; }
    // What the session holds for and from its peer: answers not yet taken, command bytes not yet handled.
    qint64 pendingReplyBytes() const;
    qint64 bufferedCommandBytes() const;

    // Closes both connections now.
    void close();

Q_SIGNALS:
    void closed(FtpSession* session);

private:
    void readControl();
    void handle(const QByteArray& line);
    void serverCommand(const FtpCommand& command);
    void retr(const QByteArray& parameter);
    void dataConnected();
    void pump();
    // Ends a transfer the owner was told of; answer says whether the peer gets 226 or 426.
    void finishTransfer(bool complete, bool answer = true);
    void restartIdleTimer();

    FtpServer& server_;
    QTcpSocket* control_;
    FtpLineSplitter lines_;
    QTimer idle_;
    QTimer login_; // runs until the peer logs in
    QByteArray home_, user_, userText_;
    int userValue_ = 0;
    bool loggedIn_ = false;
    bool closing_ = false;
    bool closedSent_ = false;

    // The data side.
    QHostAddress portHost_;
    quint16 portPort_ = 0;
    qint64 restOffset_ = 0;
    QTcpSocket* data_ = nullptr;
    int fileFd_ = -1;
    qint64 fileSize_ = 0;
    qint64 sent_ = 0;
    bool eof_ = false;
    bool dataClosing_ = false;
    bool dataConnected_ = false;
    bool transferActive_ = false;
    QTimer stall_;
    QByteArray slice_;
};
