#pragma once

#include "common/MessageBoxes.h"
#include "net/FtpClient.h"
#include "share/ServiceConfig.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class DownloadRows;
struct DownloadEntry;
struct SearchResult;

// The downloads of the transfer list: StartDownload from a search result, the scheduler tick that hands queued
// entries to the three workers, resumes partial files and retries failed ones, the workers' progress and
// completion, deleting an entry and its summary. The window and the headless tool drive the same object.
// Runs on the thread that owns the workers.
class Downloads : public QObject {
    Q_OBJECT
public:
    // A worker serving nobody. Entry IDs start at 0, so 0 cannot mean free.
    static constexpr int kFreeWorker = -1;
    static constexpr int kReloginTicks = 360; // 30 minutes of 5-second ticks

    struct Hooks {
        std::function<ServiceConfig()> config;                        // the current settings
        std::function<void(const QString&)> info;                     // an information message
        std::function<void(const QString&)> error;                    // an error message
        std::function<void(const QString&)> generalError;             // the program's general error display
        std::function<bool(const QString&)> confirm;                  // Yes/No; true for Yes
        std::function<MessageButton(const QString&)> yesNoCancel;     // Yes, No or Cancel
        // Yes/No without waiting, for a question the scheduler's tick raises: the answer (true for Yes) comes
        // later. Without it the tick asks through confirm.
        std::function<void(const QString&, std::function<void(bool)>)> ask;
        std::function<void()> relogin;                                // the silent login; throws its message
        // Told when an entry starts on a worker (its ID and the restart offset), for logs.
        std::function<void(int, qint64)> started;
    };

    Downloads(std::array<FtpClient*, 3> workers, DownloadRows& rows, Hooks hooks, QObject* parent = nullptr);

    // Adds an entry for a search result. Answers false when the user cancelled it or it is already in the
    // list; throws "Imposible sobreescribir el archivo, descarga abortada." when the old file cannot go, which
    // ends a loop over several results.
    bool StartDownload(const SearchResult& result);

    // One tick of the service timer: the relogin every 360 ticks, then each entry by its state.
    void tick();

    // Asks, then removes a download entry, stopping its worker; the partial file stays. Uploads stay.
    void deleteEntry(int id) { deleteEntry(rows_, id, hooks_.confirm, workers_); }
    // The same on any list, before the workers exist too (null workers are skipped).
    static void deleteEntry(DownloadRows& rows, int id, const std::function<bool(const QString&)>& confirm,
                            const std::array<FtpClient*, 3>& workers);
    // "Archivo: name\r\n% transferido: 50%", or empty for a row without a source list.
    QString summary(int id) const { return summary(rows_, id); }
    static QString summary(const DownloadRows& rows, int id);

    // DownLst.dat in the data folder: loaded only into an empty list, saved without the uploads.
    void LoadDownloadList(const QString& dataFolder) { LoadDownloadList(rows_, dataFolder); }
    void SaveDownloadList(const QString& dataFolder) const { SaveDownloadList(rows_, dataFolder); }
    static void LoadDownloadList(DownloadRows& rows, const QString& dataFolder);
    static void SaveDownloadList(const DownloadRows& rows, const QString& dataFolder);

    FtpClient& worker(int index) const { return *workers_[size_t(index)]; }
    // The state a name that is not a plain file name gets; such an entry never starts.
    static QString unsafeNameState();
    // The download folder with its trailing '/'.
    QByteArray downloadFolder() const;

private:
    void startEntry(const DownloadEntry& entry);
    // The local file is larger than the entry: "Si" cancels (the entry keeps its worker until deleted), "No"
    // deletes the file and starts from byte 0.
    void askAboutLargerFile(const DownloadEntry& entry, FtpClient& worker, const QString& local);
    void onProgress(FtpClient& worker, qint64 bytes);
    void onDone(FtpClient& worker, FtpClient::Request request, int error);
    FtpClient* freeWorker() const;
    QByteArray localPath(const QString& name) const;
    void report(const std::function<void(const QString&)>& f, const QString& text) const;

    std::array<FtpClient*, 3> workers_;
    DownloadRows& rows_;
    Hooks hooks_;
    int ticks_ = 0;
    bool ticking_ = false; // a tick runs (its relogin may run the message loop)
};
