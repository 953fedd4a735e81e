/*
 * Drives one FTP download as a state machine. start() resets the per-request state and opens the
 * control socket, readReplies() feeds its bytes to an FtpReplyParser, and onReply() answers each
 * complete reply according to step_, sending the next command through send(). The data connection
 * comes either from the server dialling a local listener (PORT, acceptData) or from a socket
 * opened to the port of a PASV answer; attachData() wires it to readData(), which writes into the
 * locked local file. A request ends when maybeFinish() has both the RETR reply and the end of the
 * data, or when fail() or a socket error reaches finish(). touch() rearms the single-shot timer on
 * every command, reply and data chunk, so the timer measures inactivity, not total time.
 */
#include "net/FtpClient.h"

#include "net/FtpPortArgument.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FtpClient::FtpClient(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    // A timeout after a refused RETR reports the server's refusal, not a timeout, because the
    // shortened timer was only draining the data connection.
    connect(&timeout_, &QTimer::timeout, this, [this] {
        if (transferRefused())
            fail(transferCode_, QString::fromLatin1(transferText_)); // the data never ended after the refusal
        else
            fail(NetCode::kTimedOut, QStringLiteral("Tiempo de espera agotado"));
    });
}

FtpClient::~FtpClient() { cleanup(); }

void FtpClient::touch() {
    // After a refusal the wait is capped at kBrokenTransferGraceMs: with the default 40000 ms a
    // refused transfer waits 5000 ms, so a data connection that never closes still ends the
    // request within seconds.
    timeout_.start(transferRefused() ? std::min(timeoutMs_, kBrokenTransferGraceMs) : timeoutMs_);
}

// Any code outside 2xx counts, such as 451 or 550; 125 and 150 never reach transferCode_ because
// onReply() returns before recording them.
bool FtpClient::transferRefused() const { return transferReplied_ && transferCode_ / 100 != 2; }

void FtpClient::get(qint64 offset) {
    // A negative offset becomes 0 and asks for the whole file. The dialogue branches on
    // wantOffset_, not on the Request value.
    wantOffset_ = std::max<qint64>(0, offset);
    start(wantOffset_ > 0 ? Request::RestartGet : Request::Get);
}

bool FtpClient::connectAndLogin() {
    QEventLoop loop;
    int result = -1;
    // The slot is connected before start() so that a requestDone() emitted during start() still
    // sets result, and the loop is then skipped.
    const auto link = connect(this, &FtpClient::requestDone, &loop, [&](Request, int error) {
        result = error;
        loop.quit();
    });
    start(Request::Login);
    if (result < 0)
        loop.exec();
    disconnect(link);
    return result == 0;
}

void FtpClient::abort() {
    // cleanup() disconnects every socket from this object, so no later signal reaches finish().
    // Resetting step_ makes busy() false and fail() a no-op.
    cleanup();
    step_ = Step::Idle;
    request_ = Request::None;
}

void FtpClient::start(Request request) {
    cleanup();
    request_ = request;
    lastReply_.clear();
    errorText_.clear();
    // A fresh parser also drops bad_ and any half-read multi-line reply from the previous session.
    replies_ = FtpReplyParser();
    offset_ = received_ = 0;
    dataEnded_ = transferReplied_ = cut_ = false;
    transferCode_ = 0;
    transferText_.clear();
    step_ = Step::Banner;
    control_ = new QTcpSocket(this);
    connect(control_, &QTcpSocket::readyRead, this, &FtpClient::readReplies);
    connect(control_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (step_ == Step::Quit) {
            finish(0);
            return;
        }
        const NetFailure failure = socketFailure(error);
        fail(failure.code, failure.text);
    });
    // A null or wildcard address is not bound, which leaves the source address to the routing.
    if (!local_.isNull() && local_ != QHostAddress::AnyIPv4 && local_ != QHostAddress::Any)
        control_->bind(local_);
    // The timer runs before the connect, so an unreachable host fails after timeoutMs_.
    touch();
    control_->connectToHost(host_, port_);
}

void FtpClient::send(const QByteArray& command, Step next) {
    // step_ is set before the write so that the reply to this command is handled in its own step.
    step_ = next;
    if (control_ == nullptr)
        return;
    control_->write(command + "\r\n");
    touch();
}

void FtpClient::readReplies() {
    replies_.feed(control_->readAll());
    FtpReply reply;
    // Once a reply ends the request (step_ Idle), the remaining parsed replies are ignored. A
    // malformed stream fails only a request that is still running.
    while (step_ != Step::Idle && replies_.next(reply))
        onReply(reply);
    if (replies_.bad() && step_ != Step::Idle)
        fail(NetCode::kBadReply, QStringLiteral("Respuesta invalida del servidor"));
}

void FtpClient::onReply(const FtpReply& reply) {
    touch();
    lastReply_ = reply.text;
    const int code = reply.code;
    // During RETR, 125 and 150 are the replies that start the data, so 1xx is skipped only in the
    // other steps.
    if (code < 200 && step_ != Step::Retr && step_ != Step::Transfer)
        return; // a preliminary reply; the real one follows
    const auto refuse = [&] { fail(code, QString::fromLatin1(reply.text)); };
    switch (step_) {
    case Step::Banner:
        code / 100 == 2 ? send("USER " + user_, Step::User) : refuse();
        break;
    case Step::User:
        if (code == 331)
            send("PASS " + password_, Step::Pass);
        else if (code / 100 == 2) {
            step_ = Step::Pass; // in without a password: go on as after PASS
            // Re-entering with the same 2xx reply lets the Pass case treat it as a successful
            // login.
            onReply(reply);
        }
        else
            refuse();
        break;
    case Step::Pass:
        if (code / 100 != 2) {
            refuse();
        } else if (request_ == Request::Login) {
            // A Login request only checks the credentials and ends at QUIT.
            send("QUIT", Step::Quit);
        } else if (!remoteDir_.isEmpty()) {
            send("CWD " + remoteDir_, Step::Cwd);
        } else {
            send("TYPE I", Step::Type);
        }
        break;
    case Step::Cwd:
        code / 100 == 2 ? send("TYPE I", Step::Type) : refuse();
        break;
    case Step::Type:
        code / 100 == 2 ? afterType() : refuse();
        break;
    case Step::DataPort:
        if (code / 100 != 2) {
            refuse();
        } else if (passive_) {
            // Only the port of a PASV answer is used: the data goes to the host we already talk to.
            static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            // The six numbers are searched for anywhere in the reply text; the four address fields
            // are ignored.
            const auto m = numbers.match(QString::fromLatin1(reply.text));
            if (!m.hasMatch()) {
                fail(NetCode::kBadReply, QStringLiteral("Respuesta PASV invalida"));
                return;
            }
            auto* socket = new QTcpSocket(this);
            if (!local_.isNull() && local_ != QHostAddress::AnyIPv4 && local_ != QHostAddress::Any)
                socket->bind(local_);
            // The port is p5*256+p6: for example, 195,80 gives 49920.
            socket->connectToHost(control_->peerAddress(), quint16(m.captured(5).toInt() * 256 + m.captured(6).toInt()));
            // The socket is attached before REST/RETR. Bytes that arrive early stay buffered until
            // readData() accepts them in the Retr step.
            attachData(socket);
            if (wantOffset_ > 0)
                send("REST " + QByteArray::number(wantOffset_), Step::Rest);
            else
                afterRest(false);
        } else if (wantOffset_ > 0) {
            send("REST " + QByteArray::number(wantOffset_), Step::Rest);
        } else {
            afterRest(false);
        }
        break;
    case Step::Rest:
        // Every reply to REST, a refusal included, leads to RETR. Only 350 keeps the offset;
        // otherwise the file is written from 0.
        afterRest(code == 350);
        break;
    case Step::Retr:
    case Step::Transfer:
        if (code == 125 || code == 150) {
            step_ = Step::Transfer;
            // The server agrees to send: the local file is taken now (one another worker writes fails here),
            // and what already came is written.
            if (openLocalFile())
                readData();
            return;
        }
        // The final RETR reply is kept so that maybeFinish() and retrReplyCode() can judge the
        // transfer after the data ends.
        transferReplied_ = true;
        transferCode_ = code;
        transferText_ = reply.text;
        if (transferRefused() && step_ == Step::Transfer && data_ != nullptr && !dataEnded_) {
            // A peer that breaks a transfer off may say so before the last bytes it sent have arrived. They
            // are part of the file, and a resume need not ask for them again: the data connection is read
            // to its end, for a few seconds at most.
            touch();
            return;
        }
        // A refusal with no data left to drain fails at once; a success waits for the data
        // connection to close.
        maybeFinish();
        break;
    case Step::Quit:
        // Any reply to QUIT ends a Login request with success.
        finish(0);
        break;
    case Step::Idle:
        break;
    }
}

void FtpClient::afterType() {
    if (passive_) {
        send("PASV", Step::DataPort);
        return;
    }
    // Active: listen on the address the control connection leaves from, and tell the server where.
    dataListener_ = new QTcpServer(this);
    // Port 0 lets the system pick a free port, which the PORT argument then announces.
    if (!dataListener_->listen(control_->localAddress(), 0)) {
        fail(NetCode::kSocket, QStringLiteral("No se pudo abrir la conexión de datos"));
        return;
    }
    connect(dataListener_, &QTcpServer::newConnection, this, &FtpClient::acceptData);
    send("PORT " + ftpPortArgument(control_->localAddress(), dataListener_->serverPort()), Step::DataPort);
}

void FtpClient::afterRest(bool accepted) {
    // offset_ is final from here on, because readData() only writes in the Retr and Transfer
    // steps.
    offset_ = accepted ? wantOffset_ : 0;
    send("RETR " + remoteFile_, Step::Retr);
}

void FtpClient::failLocalFile() {
    fail(NetCode::kLocalFile,
         QStringLiteral("No se puede escribir el archivo ") + QString::fromLocal8Bit(localFile_));
}

bool FtpClient::openLocalFile() {
    if (fd_ >= 0)
        return true;
    // There is no O_TRUNC, so an existing partial file is left intact until cutLocalFile(). The
    // non-blocking exclusive flock fails at once when another descriptor holds the lock.
    fd_ = ::open(localFile_.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        failLocalFile();
        return false;
    }
    return true;
}

bool FtpClient::cutLocalFile() {
    if (cut_)
        return true;
    if (!openLocalFile())
        return false;
    // A 10000-byte partial file restarted at 8192 is cut to 8192 and written on from there; with
    // offset_ 0 the file is emptied. cut_ makes this happen once per request.
    if (::ftruncate(fd_, offset_) != 0 || ::lseek(fd_, offset_, SEEK_SET) != offset_) {
        failLocalFile();
        return false;
    }
    cut_ = true;
    return true;
}

void FtpClient::acceptData() {
    while (dataListener_ != nullptr && dataListener_->hasPendingConnections()) {
        QTcpSocket* socket = dataListener_->nextPendingConnection();
        // Only the server we talk to may deliver the file.
        if (data_ != nullptr || !socket->peerAddress().isEqual(control_->peerAddress(),
                                                               QHostAddress::ConvertV4MappedToIPv4)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        attachData(socket);
        dataListener_->close();
    }
}

void FtpClient::attachData(QTcpSocket* socket) {
    data_ = socket;
    data_->setParent(this);
    connect(data_, &QTcpSocket::readyRead, this, &FtpClient::readData);
    connect(data_, &QTcpSocket::disconnected, this, [this] {
        // The remaining bytes are read before dataEnded_ is set, so maybeFinish() sees the file
        // complete.
        readData();
        dataEnded_ = true;
        maybeFinish();
    });
    connect(data_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the end of the file; disconnected() follows
        const NetFailure failure = socketFailure(error);
        fail(failure.code, failure.text);
    });
    // A PASV socket or an accepted connection may already hold bytes whose readyRead has passed.
    if (data_->bytesAvailable() > 0)
        readData();
}

void FtpClient::readData() {
    // Bytes that come before the RETR belong to no file: they wait in the socket.
    if (data_ == nullptr || (step_ != Step::Retr && step_ != Step::Transfer) || data_->bytesAvailable() <= 0)
        return;
    // Cutting happens at the first data, not at the 150 reply.
    if (!cutLocalFile())
        return;
    char buffer[64 * 1024];
    qint64 total = 0;
    bool tooLarge = false;
    // The loop drains the socket in 64 KiB chunks until it is empty or the limit is reached.
    while (!tooLarge) {
        const qint64 n = data_->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Past the file's size the server sends something else: the file keeps its first bytes only.
        const qint64 keep =
            sizeLimit_ < 0 ? n : std::clamp<qint64>(sizeLimit_ - (offset_ + received_ + total), 0, n);
        tooLarge = keep < n;
        qint64 done = 0;
        while (done < keep) {
            // write() may accept fewer bytes than asked, so it repeats until the kept bytes are
            // all written.
            const ssize_t w = ::write(fd_, buffer + done, size_t(keep - done));
            if (w <= 0) {
                failLocalFile();
                return;
            }
            done += w;
        }
        total += keep;
    }
    if (total > 0) {
        received_ += total;
        touch();
        Q_EMIT progress(offset_ + received_);
    }
    if (tooLarge)
        fail(NetCode::kTooLarge, QStringLiteral("El archivo recibido es mayor que el esperado"));
}

void FtpClient::maybeFinish() {
    if (step_ == Step::Idle || !transferReplied_)
        return;
    if (transferRefused()) {
        fail(transferCode_, QString::fromLatin1(transferText_));
        return;
    }
    if (!dataEnded_)
        return;
    // A last read catches bytes still buffered. It can fail the request itself, and the check
    // after it catches that.
    readData();
    // An empty file still exists once sent; one the server sent nothing of stays as it was.
    if (step_ == Step::Idle || !openLocalFile())
        return;
    ::close(fd_);
    fd_ = -1;
    send("QUIT", Step::Quit);
    // The answer to QUIT is not awaited: the file is whole.
    finish(0);
}

void FtpClient::fail(int code, const QString& text) {
    // Only the first failure of a request counts; later ones find step_ Idle and are dropped.
    if (step_ == Step::Idle)
        return;
    errorText_ = text;
    finish(code);
}

void FtpClient::finish(int error) {
    // request_ is read before the reset so the signal names the request that ended.
    const Request request = request_;
    const bool quitting = step_ == Step::Quit && error == 0;
    step_ = Step::Idle;
    request_ = Request::None;
    if (quitting && control_ != nullptr)
        control_->disconnectFromHost();
    cleanup();
    // The signal is emitted last, after all state is reset, so a slot may start a new request.
    Q_EMIT requestDone(request, error);
}

void FtpClient::cleanup() {
    timeout_.stop();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // deleteLater is used because this can run inside a signal of one of these same sockets.
    for (QObject* o : {static_cast<QObject*>(data_), static_cast<QObject*>(dataListener_)}) {
        if (o != nullptr) {
            o->disconnect(this);
            o->deleteLater();
        }
    }
    if (data_ != nullptr)
        data_->abort();
    data_ = nullptr;
    dataListener_ = nullptr;
    if (control_ != nullptr) {
        control_->disconnect(this);
        if (control_->state() == QAbstractSocket::ConnectedState)
            control_->disconnectFromHost(); // lets a last QUIT go out
        // A connected control socket is deleted once it disconnects, or aborted after 5000 ms.
        // control_ is forgotten at once so a new request can open its own socket.
        connect(control_, &QTcpSocket::disconnected, control_, &QObject::deleteLater);
        if (control_->state() == QAbstractSocket::UnconnectedState)
            control_->deleteLater();
        else
            QTimer::singleShot(5000, control_, [c = control_] { c->abort(); });
        control_ = nullptr;
    }
}
