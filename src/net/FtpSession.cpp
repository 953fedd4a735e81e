/*
 * Runs one peer's FTP control connection and, while a RETR runs, an active-mode data connection
 * opened out to the address given by PORT. Bytes from the control socket pass through the line
 * splitter into handle(), where the owner's commandFilter hook sees each command before
 * serverCommand() answers USER, PASS, QUIT, TYPE, REST, PORT and RETR. A RETR opens the file named
 * by validateDownload and connects out, and pump() streams the file in slices, driven by the data
 * socket's bytesWritten signal. finishTransfer() is the single exit for a transfer: it closes the
 * file and the socket, sends the last answer and calls dataClosed. The idle, login and stall
 * timers each end the session or the transfer when they run out, and closed() is emitted at most
 * once.
 */
#include "net/FtpSession.h"

#include "net/FtpPortArgument.h"
#include "net/FtpServer.h"

#include <QTcpSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file goes out in slices, with at most this much waiting in the socket's buffer.
constexpr qint64 kSlice = 256 * 1024;
// pump() reads a slice only while less than this is queued, so about 1.25 MiB waits at most: with
// 900 KiB queued, one more 256 KiB slice makes 1156 KiB and the loop stops until bytesWritten
// calls pump() again.
constexpr qint64 kHighWater = 1024 * 1024;

// A peer that sends commands faster than it reads the answers is not read on until they drain, and the
// socket takes in at most this much at a time: what a session holds for its peer stays bounded.
constexpr qint64 kReadChunk = 16 * 1024;

} // namespace

// The session owns the control socket through its Qt parent. The login timer closes the session
// unless PASS succeeds first, and the stall timer ends a transfer as broken.
FtpSession::FtpSession(FtpServer& server, QTcpSocket* control) : server_(server), control_(control) {
    control_->setParent(this);
    idle_.setSingleShot(true);
    login_.setSingleShot(true);
    stall_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &FtpSession::close);
    connect(&login_, &QTimer::timeout, this, &FtpSession::close);
    connect(&stall_, &QTimer::timeout, this, [this] { finishTransfer(false); });
    // This caps what the socket buffers from the peer, and the pending-replies check in
    // readControl() caps what is queued for it.
    control_->setReadBufferSize(kReadChunk);
    connect(control_, &QTcpSocket::readyRead, this, &FtpSession::readControl);
    // Reading pauses while too many answers are queued; each write that drains them calls
    // readControl() again to resume.
    connect(control_, &QTcpSocket::bytesWritten, this, &FtpSession::readControl);
    // A peer that hangs up ends any transfer and the session; closedSent_ shares the once-only
    // emission of closed() with close().
    connect(control_, &QTcpSocket::disconnected, this, [this] {
        finishTransfer(false);
        if (!closedSent_) {
            closedSent_ = true;
            Q_EMIT closed(this);
        }
    });
    restartIdleTimer();
    login_.start(server_.loginTimeout());
}

FtpSession::~FtpSession() {
    if (fileFd_ >= 0)
        ::close(fileFd_);
}

QHostAddress FtpSession::peerAddress() const { return control_->peerAddress(); }

// Once closing_ is set, every later answer is dropped, including those finishTransfer() would send
// after QUIT or close().
void FtpSession::sendRaw(QByteArrayView bytes) {
    if (!closing_)
        control_->write(bytes.data(), bytes.size());
}

void FtpSession::reply(QByteArrayView line) {
    QByteArray bytes = line.toByteArray();
    bytes += "\r\n";
    sendRaw(bytes);
}

// finishTransfer() runs before closing_ is set; then abort() drops the control socket at once,
// discarding anything still queued.
void FtpSession::close() {
    finishTransfer(false);
    closing_ = true;
    idle_.stop();
    login_.stop();
    control_->abort();
    if (!closedSent_) {
        closedSent_ = true;
        Q_EMIT closed(this);
    }
}

void FtpSession::restartIdleTimer() { idle_.start(server_.idleTimeout()); }

void FtpSession::readControl() {
    QByteArray line;
    // Each pass does one of three things: it handles one complete line, closes on an overlong
    // line, or reads at most kReadChunk more bytes. The loop pauses when the socket has nothing
    // left or when more than kMaxPendingReplies of answers wait for the peer.
    while (!closing_ && control_->bytesToWrite() <= kMaxPendingReplies) {
        if (lines_.next(line)) {
            handle(line);
            continue;
        }
        if (lines_.overflowed()) {
            close();
            return;
        }
        if (control_->bytesAvailable() <= 0)
            return;
        lines_.feed(control_->read(kReadChunk));
    }
}

qint64 FtpSession::pendingReplyBytes() const { return control_->bytesToWrite(); }

// Counts both the bytes still in the socket and the bytes the splitter holds without a complete
// line.
qint64 FtpSession::bufferedCommandBytes() const { return control_->bytesAvailable() + lines_.bufferedBytes(); }

// Every command restarts the idle timer, even before login. A true from commandFilter replaces the
// server's own handling, USER and PASS included.
void FtpSession::handle(const QByteArray& line) {
    restartIdleTimer();
    const FtpCommand command = parseFtpCommand(line);
    QByteArray answer;
    if (server_.hooks().commandFilter && server_.hooks().commandFilter(*this, command, answer)) {
        reply(answer);
        return;
    }
    serverCommand(command);
}

void FtpSession::serverCommand(const FtpCommand& command) {
    const QByteArray& key = command.keyword;
    const QByteArray& param = command.parameter;
    if (key == "USER") {
        // A new USER logs the peer out until the next PASS.
        user_ = param;
        loggedIn_ = false;
        reply("331 Password required for " + param + ".");
        return;
    }
    if (key == "PASS") {
        // Without an authenticate hook nobody can log in. On success the login timer stops, so the
        // session is no longer closed for being slow to log in.
        loggedIn_ = server_.hooks().authenticate && server_.hooks().authenticate(*this, user_, param);
        if (loggedIn_)
            login_.stop();
        reply(loggedIn_ ? "230 User " + user_ + " logged in." : QByteArray("530 Login incorrect."));
        return;
    }
    if (key == "QUIT") {
        reply("221 Goodbye.");
        closing_ = true; // nothing more goes out, not even the end of a broken transfer
        finishTransfer(false);
        control_->disconnectFromHost();
        return;
    }
    // Unknown keywords are answered before the login check, so a peer that has not logged in gets
    // 500 rather than 530 for them.
    const bool known = key == "TYPE" || key == "REST" || key == "PORT" || key == "RETR";
    if (!known) {
        reply("500 '" + key + "': command not understood.");
        return;
    }
    if (!loggedIn_) {
        reply("530 Please login with USER and PASS.");
        return;
    }
    if (key == "TYPE") {
        reply("200 Type set to " + param + ".");
    } else if (key == "REST") {
        bool ok = false;
        const qint64 offset = param.toLongLong(&ok);
        // Only a positive offset is stored, and it applies to the next RETR alone, which reads it
        // and resets it.
        if (ok && offset > 0) {
            restOffset_ = offset;
            reply("350 REST supported. Ready to resume at byte offset " + QByteArray::number(offset) + ".");
        } else {
            reply("501 Required byte offset parameter bad or missing.");
        }
    } else if (key == "PORT") {
        QHostAddress host;
        quint16 port = 0;
        // The parsed target is kept only if ftpPortTargetAllowed also accepts it against the
        // control peer's address.
        if (parseFtpPortArgument(param, host, port) && ftpPortTargetAllowed(host, port, peerAddress())) {
            portHost_ = host;
            portPort_ = port;
            reply("200 Port command successful.");
        } else {
            reply("500 Illegal PORT command.");
        }
    } else {
        retr(param);
    }
}

void FtpSession::retr(const QByteArray& parameter) {
    // A session runs one transfer at a time.
    if (data_ != nullptr || transferActive_) {
        reply("425 Transfer in progress.");
        return;
    }
    // Without a PORT there is nowhere to send the file: no need to ask the owner about it.
    if (portPort_ == 0) {
        reply("425 Use PORT first.");
        return;
    }
    // With no validateDownload hook, the default decision is used, which is Refuse.
    const FtpDownloadDecision decision = server_.hooks().validateDownload
                                             ? server_.hooks().validateDownload(*this, parameter)
                                             : FtpDownloadDecision{};
    if (decision.kind == FtpDownloadDecision::Kind::Refuse) {
        reply("500 Cannot RETR.");
        return;
    }
    if (decision.kind == FtpDownloadDecision::Kind::Fail) {
        reply("501 Cannot RETR. " + decision.errorText);
        return;
    }
    // From here on the owner counts a transfer: every way out goes through finishTransfer().
    transferActive_ = true;
    const qint64 offset = restOffset_;
    restOffset_ = 0;
    // The path is passed as raw file-system bytes. Anything that is not a regular file, such as a
    // directory, is refused.
    fileFd_ = ::open(decision.path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fileFd_ < 0 || ::fstat(fileFd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        reply("501 Cannot RETR. No se puede abrir el archivo.");
        // answer is false because the 501 has just been sent; the owner still gets dataClosed.
        finishTransfer(false, false);
        return;
    }
    fileSize_ = info.st_size;
    // An offset past the end is clamped. REST 1000 on a 600-byte file makes sent_ 600, so the
    // first read hits end of file and the transfer completes at once with 226.
    sent_ = std::min<qint64>(offset, fileSize_);
    eof_ = false;
    ::lseek(fileFd_, sent_, SEEK_SET);

    reply("150 Opening data connection for " + parameter + ".");
    data_ = new QTcpSocket(this);
    dataConnected_ = false;
    // pump() can only write once the socket is connected.
    connect(data_, &QTcpSocket::connected, this, [this] {
        dataConnected_ = true;
        pump();
    });
    // sent_ grows only by the bytes the socket reports written, so it starts at the offset and
    // counts what left the process, not what was read from the file. Each write also rearms the
    // stall and idle timers.
    connect(data_, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        sent_ += written;
        stall_.start(server_.dataStallTimeout());
        restartIdleTimer();
        if (server_.hooks().dataSent)
            server_.hooks().dataSent(*this, sent_, fileSize_);
        pump();
    });
    // A close counts as complete only after end of file and only when every byte has been reported
    // written.
    connect(data_, &QTcpSocket::disconnected, this, [this] {
        finishTransfer(eof_ && sent_ == fileSize_);
    });
    // An error on a socket that is still connected is left to disconnected(). Otherwise, as with a
    // refused connect, the transfer ends here.
    connect(data_, &QTcpSocket::errorOccurred, this, [this] {
        if (data_ != nullptr && data_->state() != QAbstractSocket::ConnectedState)
            finishTransfer(eof_ && sent_ == fileSize_);
    });
    // The stall timer also limits how long the outgoing connect may take.
    stall_.start(server_.dataStallTimeout());
    data_->connectToHost(portHost_, portPort_);
    // Clearing the port makes the next RETR need a new PORT.
    portPort_ = 0; // one PORT per transfer
}

void FtpSession::pump() {
    if (data_ == nullptr || data_->state() != QAbstractSocket::ConnectedState)
        return;
    // Reads slice by slice until end of file or until the socket holds kHighWater; a read error
    // ends the transfer as broken.
    while (!eof_ && data_->bytesToWrite() < kHighWater) {
        slice_.resize(kSlice);
        const ssize_t n = ::read(fileFd_, slice_.data(), size_t(kSlice));
        if (n < 0) {
            finishTransfer(false);
            return;
        }
        if (n == 0)
            eof_ = true;
        else
            data_->write(slice_.constData(), n);
    }
    // dataClosing_ keeps disconnectFromHost() from being called again when later signals re-enter
    // pump().
    if (eof_ && data_->bytesToWrite() == 0 && !dataClosing_) {
        dataClosing_ = true;
        data_->disconnectFromHost();
    }
}

void FtpSession::finishTransfer(bool complete, bool answer) {
    // Only the first call does anything; the stall timer, both disconnect paths, QUIT and close()
    // may all reach here.
    if (!transferActive_)
        return;
    transferActive_ = false;
    stall_.stop();
    if (fileFd_ >= 0) {
        ::close(fileFd_);
        fileFd_ = -1;
    }
    if (data_ != nullptr) {
        QTcpSocket* data = data_;
        data_ = nullptr;
        // Cutting the signals first keeps abort() from re-entering through disconnected or
        // errorOccurred. deleteLater() is used because this may run inside one of that socket's
        // own handlers.
        data->disconnect(this);
        data->abort();
        data->deleteLater();
    }
    dataClosing_ = false;
    // The last answer depends on how far the transfer got: 226 when it is complete, 425 when the
    // data connection never connected, and 426 when it broke afterwards.
    if (answer && !closing_) {
        if (complete)
            reply("226 File sent ok");
        else if (!dataConnected_)
            reply("425 Can't open data connection.");
        else
            reply("426 Connection closed; transfer aborted.");
    }
    restartIdleTimer();
    if (server_.hooks().dataClosed)
        server_.hooks().dataClosed(*this);
}
