/*
 * Runs the local file server that peers download shared files from, through hooks on the server
 * layer. authenticate checks the user name and the password prefix; filter answers CWD itself and
 * refuses commands outside a short list; validateDownload resolves RETR against SrdFiles.dat and
 * registers an upload row; dataSent and dataClosed update that row's progress and then remove it.
 * The session's user value carries the row id between these hooks, and is -1 when there is none. A
 * low-priority thread waits idle until Stop hands it one last job.
 */
#include "share/THiloTM.h"

#include "common/AtomicFile.h"
#include "common/ErrorDJ.h"
#include "net/FtpSession.h"
#include "share/SharedFolders.h"
#include "share/SrdFilesLookup.h"
#include "share/UploadRows.h"

#include <QThread>

namespace {

// The dialogue's answers of our own; the rest come from the server layer.
const QByteArray kCwdAnswer = "250 CWD command successful. \"Monton\" is current directory.";
const QByteArray kSyntaxError = "500 Error de sintaxis.";

// Commands the filter hands on to the server layer (OPEN too: the server answers it is not understood).
bool passesFilter(const QByteArray& keyword) {
    for (const char* k : {"USER", "PASS", "TYPE", "REST", "PORT", "RETR", "QUIT", "OPEN"})
        if (keyword == k)
            return true;
    return false;
}

} // namespace

THiloTM::THiloTM(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    for (FtpClient*& worker : workers_) {
        worker = new FtpClient(this);
        worker->setTimeout(40000);
        worker->setLocalAddress(QHostAddress::AnyIPv4);
        worker->setPort(21);
    }
    server_.setListenAddress(QHostAddress::AnyIPv4);
    server_.setBanner(kBanner);
    // At most three peers are served at once.
    server_.setMaxClients(3);
    FtpServerHooks hooks;
    hooks.authenticate = [this](FtpSession& s, const QByteArray& u, const QByteArray& p) { return authenticate(s, u, p); };
    hooks.commandFilter = [this](FtpSession& s, const FtpCommand& c, QByteArray& a) { return filter(s, c, a); };
    hooks.validateDownload = [this](FtpSession& s, const QByteArray& p) { return validateDownload(s, p); };
    hooks.dataSent = [this](FtpSession& s, qint64 sent, qint64 size) { dataSent(s, sent, size); };
    hooks.dataClosed = [this](FtpSession& s) { dataClosed(s); };
    server_.setHooks(std::move(hooks));
    timer_.setInterval(5000);

    threadState_ = std::make_shared<ThreadState>();
    // The thread keeps only its own copy of the shared-state pointer, so it may outlive this
    // object. It sleeps until stopRequested is set, takes the job under the lock, runs the job
    // without holding the lock, then sets ended and wakes Stop.
    thread_ = QThread::create([state = threadState_] {
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopRequested; });
            job = std::move(state->job);
        }
        if (job)
            job();
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->wake.notify_all();
    });
    thread_->start(QThread::LowPriority);
}

THiloTM::~THiloTM() { Stop(); }

QString THiloTM::portQuestion(int port) {
    return QStringLiteral("Ya hay otro servicio utilizando el puerto ") + QString::number(port) +
           QStringLiteral("\r\n¿Deseas usar el puerto ") + QString::number(port + 10) + QLatin1Char('?');
}

quint16 THiloTM::StartServer() {
    if (setup_.status)
        setup_.status(QStringLiteral("Iniciando servidor local..."));
    // Ports are tried in steps of 10. For example, if 21 is busy the user is asked about 31, and
    // if the user agrees, 31 is tried next. A SocketAccessError moves on to the next port without
    // asking.
    int port = setup_.firstPort ? setup_.firstPort() : 21;
    while (!server_.isListening()) {
        server_.setPort(quint16(port));
        if (server_.start())
            break;
        // Below 1024 an ordinary user may not listen: that is no other service, so no question.
        const bool privileged = server_.lastError() == QAbstractSocket::SocketAccessError;
        // Giving up happens when the next port would pass 65535, or when a busy port is declined.
        // With no confirm callback set, a busy port gives up at once.
        if (port + 10 > 65535 || (!privileged && !(setup_.confirm && setup_.confirm(portQuestion(port)))))
            raiseError(QStringLiteral("Imposible iniciar el servidor local"));
        port += 10;
    }
    return server_.port();
}

bool THiloTM::Stop(std::function<void()> lastJob, int waitMs) {
    timer_.stop();
    bool inTime = true;
    if (thread_ != nullptr) {
        {
            std::unique_lock lock(threadState_->mutex);
            // The job is stored and stopRequested is set under the same lock the thread waits on,
            // so the thread cannot miss the wake-up or start without its job.
            threadState_->job = std::move(lastJob);
            threadState_->stopRequested = true;
            threadState_->wake.notify_all();
            // waitMs limits how long the caller blocks. A second Stop, such as the one from the
            // destructor, finds thread_ null and only stops the timer and the server.
            inTime = threadState_->wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                                 [&] { return threadState_->ended; });
        }
        if (inTime) {
            thread_->wait();
            delete thread_;
        } else {
            // Its job keeps only copies and shared state: it may finish after this object is gone.
            QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        }
        thread_ = nullptr;
    }
    server_.stop();
    return inTime;
}

bool THiloTM::authenticate(FtpSession& session, const QByteArray& user, const QByteArray& password) {
    const QByteArray own = setup_.userName ? setup_.userName() : QByteArray();
    // An empty own name refuses every user, so no peer can log in before a name is set.
    if (own.isEmpty() || user != own) {
        session.sendRaw("421 Nombre de usuario invalido.\r\n");
        return false;
    }
    if (!password.startsWith(kPasswordPrefix)) {
        session.sendRaw("421 No te la sabes.\r\n");
        return false;
    }
    session.setHomeDirectory("Hola");
    // At most 50 bytes after the prefix are kept on the session; validateDownload passes them to
    // addUpload.
    session.setUserText(password.mid(int(qstrlen(kPasswordPrefix)), 50));
    return true;
}

bool THiloTM::filter(FtpSession&, const FtpCommand& command, QByteArray& answer) {
    if (command.keyword == "CWD") {
        // Only "Monton" is accepted. No directory changes: the fixed answer is the whole effect.
        answer = command.parameter == "Monton" ? kCwdAnswer : kSyntaxError;
        return true;
    }
    if (passesFilter(command.keyword))
        return false;
    answer = kSyntaxError;
    return true;
}

FtpDownloadDecision THiloTM::validateDownload(FtpSession& session, const QByteArray& parameter) {
    FtpDownloadDecision decision;
    // SrdFiles.dat is read again for each RETR, so a rescan takes effect from the next request on.
    const FileContents srd = readWholeFile(srdFilesPath(setup_.dataFolder));
    const SharedFileMatch match = lookupSharedFile(srd.bytes, parameter);
    if (match.kind == SharedFileMatch::Kind::Failed) {
        decision.kind = FtpDownloadDecision::Kind::Fail;
        decision.errorText = match.errorText;
        return decision;
    }
    // For NotFound, the decision is returned as constructed, without a path or an upload row.
    if (match.kind != SharedFileMatch::Kind::Found)
        return decision;
    int id = -1;
    // Without an upload table, the id stays -1, so dataSent and dataClosed ignore this transfer.
    if (setup_.uploads != nullptr) {
        try {
            // If addUpload throws, the download is refused and its message is sent as the error
            // text.
            id = setup_.uploads->addUpload(match.name, match.size, session.userText());
        } catch (const std::exception& e) {
            decision.kind = FtpDownloadDecision::Kind::Fail;
            decision.errorText = e.what();
            return decision;
        }
    }
    session.setUserValue(id);
    decision.kind = FtpDownloadDecision::Kind::Allow;
    decision.path = match.path;
    return decision;
}

void THiloTM::dataSent(FtpSession& session, qint64 sent, qint64 size) {
    if (setup_.uploads == nullptr || session.userValue() < 0)
        return;
    // An empty file is all there as soon as it starts.
    const int percent = size > 0 ? int(sent * 100 / size) : 100;
    setup_.uploads->setUploadProgress(session.userValue(), percent);
}

void THiloTM::dataClosed(FtpSession& session) {
    if (setup_.uploads != nullptr && session.userValue() >= 0)
        setup_.uploads->removeUpload(session.userValue());
    // Setting the value back to -1 means a later close on the same session cannot remove the row a
    // second time.
    session.setUserValue(-1);
}
