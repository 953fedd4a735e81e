#pragma once

#include "net/FtpReplyParser.h"
#include "net/NetError.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

// A download worker: logs in to a member's file server and fetches one file with USER, PASS, CWD, TYPE I,
// PORT (or PASV), REST, RETR and QUIT, writing it from the restart offset on. The local file is opened only
// once the server agrees to send (150/125) or data comes, and cut at the offset only when data comes, so a
// refused RETR leaves a partial file as it was. While it writes, the local file holds an exclusive advisory
// lock, so two workers never write the same file. Event-driven; a request ends with requestDone(), unless it
// was aborted.
class FtpClient : public QObject {
    Q_OBJECT
public:
    enum class Request { None, Login, Get, RestartGet };
    Q_ENUM(Request)

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    void setHostName(const QString& host) { host_ = host; }
    void setPort(quint16 port) { port_ = port; }
    void setUserName(const QByteArray& user) { user_ = user; }
    void setPassword(const QByteArray& password) { password_ = password; }
    // The local address the control and data connections use (null or 0.0.0.0: the route to the server).
    void setLocalAddress(const QHostAddress& address) { local_ = address; }
    void setPassive(bool passive) { passive_ = passive; }
    void setRemoteDirectory(const QByteArray& folder) { remoteDir_ = folder; }
    void setRemoteFile(const QByteArray& name) { remoteFile_ = name; }
    // The local file's path as file-system bytes.
    void setLocalFile(const QByteArray& path) { localFile_ = path; }
    // The most bytes the local file may hold (negative: no limit). A server that sends more fails the request
    // with NetCode::kTooLarge, and the file keeps exactly this many bytes.
    void setSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }
    // No activity for this long fails the request (40 s unless changed).
    void setTimeout(int ms) { timeoutMs_ = ms; }
    // The owner's mark for the entry this worker serves.
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    // Fetches the remote file from the start, or from offset when it is above 0 (REST). A server that does
    // not take the REST gets the file from the start.
    void get(qint64 offset = 0);
    // Connects and logs in, then quits; waits for the answer while the window keeps working.
    bool connectAndLogin();
    // Stops whatever runs, without a requestDone().
    void abort();

    bool busy() const { return step_ != Step::Idle; }
    Request request() const { return request_; }
    // The last reply line of the server (the 226 line after a complete transfer).
    const QByteArray& lastReply() const { return lastReply_; }
    const QString& errorText() const { return errorText_; }
    // The code the server answered the last RETR with (0 when it had not answered).
    int retrReplyCode() const { return transferReplied_ ? transferCode_ : 0; }
    // Where writing started, and how many bytes the local file holds now.
    qint64 startOffset() const { return offset_; }
    qint64 filePosition() const { return offset_ + received_; }

Q_SIGNALS:
    // Bytes the local file holds so far (the restart offset included).
    void progress(qint64 bytes);
    // error 0: the dialogue went through (see lastReply()); otherwise a socket code or the failing reply's code.
    void requestDone(FtpClient::Request request, int error);

private:
    enum class Step { Idle, Banner, User, Pass, Cwd, Type, DataPort, Rest, Retr, Transfer, Quit };

    void start(Request request);
    void send(const QByteArray& command, Step next);
    void readReplies();
    void onReply(const FtpReply& reply);
    void afterType();
    void afterRest(bool accepted);
    bool openLocalFile();
    bool cutLocalFile();
    void failLocalFile();
    void acceptData();
    void attachData(QTcpSocket* socket);
    void readData();
    void maybeFinish();
    void fail(int code, const QString& text);
    void finish(int error);
    void cleanup();
    void touch();
    // The server answered the RETR with something other than success.
    bool transferRefused() const;

    QString host_;
    quint16 port_ = 21;
    QByteArray user_, password_, remoteDir_, remoteFile_, localFile_;
    QHostAddress local_;
    bool passive_ = false;
    int timeoutMs_ = 40000;
    qint64 sizeLimit_ = -1;
    int tag_ = 0;

    Request request_ = Request::None;
    Step step_ = Step::Idle;
    QTcpSocket* control_ = nullptr;
    QTcpServer* dataListener_ = nullptr;
    QTcpSocket* data_ = nullptr;
    FtpReplyParser replies_;
    QTimer timeout_;
    QByteArray lastReply_;
    QString errorText_;
    qint64 wantOffset_ = 0, offset_ = 0, received_ = 0;
    int fd_ = -1;
    bool cut_ = false; // the local file has been cut at the offset and is being written
    bool dataEnded_ = false, transferReplied_ = false;
    int transferCode_ = 0;
    QByteArray transferText_; // the reply that ended the transfer
    static constexpr int kBrokenTransferGraceMs = 5000;
};
