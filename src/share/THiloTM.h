#pragma once

#include "net/FtpClient.h"
#include "net/FtpServer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class UploadRows;

// The service object: the local file server the other members fetch shared songs from, the three download
// workers and the 5-second service timer, all on the thread that created it; and a thread of its own that
// only waits to be told to stop and then runs the logout, so a dead network never holds the closing window.
class THiloTM : public QObject {
    Q_OBJECT
public:
    // The peer password is this prefix followed by the peer's own nickname.
    static constexpr const char* kPasswordPrefix = "Va_por_la_sombra";
    static constexpr const char* kBanner = "220 Trovamesh Dideredodu Daemon";

    struct Setup {
        QString dataFolder;                          // where SrdFiles.dat lives, with its '/'
        std::function<QByteArray()> userName;        // the NombreUsuario setting, read when a peer logs in
        std::function<int()> firstPort;              // the PuertoServidor setting
        UploadRows* uploads = nullptr;               // where uploads show
        std::function<void(const QString&)> status;  // the status line
        std::function<bool(const QString&)> confirm; // a Yes/No question; true for Yes
    };

    explicit THiloTM(Setup setup, QObject* parent = nullptr);
    ~THiloTM() override;

    // Starts the file server on the first port it may use: from PuertoServidor on in steps of 10, moving on
    // by itself past ports the system reserves to privileged programs, and asking before moving past a port
    // in use. Answers the port; throws "Imposible iniciar el servidor local" when the user says No.
    quint16 StartServer();
    static constexpr int kStopWaitMs = 5000;

    // Stops the timer, hands the service thread its last job (the logout) and waits for that thread at most
    // waitMs, then stops the server. Answers whether the thread ended in time; a thread that did not is left
    // to end by itself. Later calls only stop the timer and the server.
    bool Stop(std::function<void()> lastJob = {}, int waitMs = kStopWaitMs);

    FtpServer& server() { return server_; }
    FtpClient& worker(int index) { return *workers_[size_t(index)]; }
    QTimer& timer() { return timer_; }

    // The question asked before moving past a port in use.
    static QString portQuestion(int port);

private:
    bool authenticate(FtpSession& session, const QByteArray& user, const QByteArray& password);
    bool filter(FtpSession& session, const FtpCommand& command, QByteArray& answer);
    FtpDownloadDecision validateDownload(FtpSession& session, const QByteArray& parameter);
    void dataSent(FtpSession& session, qint64 sent, qint64 size);
    void dataClosed(FtpSession& session);

    Setup setup_;
    FtpServer server_;
    std::array<FtpClient*, 3> workers_{};
    QTimer timer_;

    // Shared with the service thread, under mutex_; the state outlives this object when the thread does.
    struct ThreadState {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopRequested = false;
        bool ended = false;
        std::function<void()> job;
    };
    std::shared_ptr<ThreadState> threadState_;
    QThread* thread_ = nullptr; // window thread only
};
