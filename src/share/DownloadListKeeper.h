#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TransferList;

// Keeps DownLst.dat in step with the transfer list, so that a crash loses nothing a restart must see: a
// download added, removed, completed or given up is written within a couple of seconds, several changes in
// one write. The scheduler's passing states and the progress are not worth a write.
class DownloadListKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1500;

    // failed: told why a write failed, once until a write succeeds again.
    DownloadListKeeper(TransferList& list, QString dataFolder, std::function<void(const QString&)> failed,
                       QObject* parent = nullptr);

    // Writing starts with the first login of the run; until then the file on disk is the list to keep.
    void start() { started_ = true; }
    bool started() const { return started_; }
    bool pending() const { return timer_.isActive(); }
    // Writes the list now (at closing); throws std::runtime_error with the reason.
    void saveNow();

    // "Procesando...", empty, "Conectando...", "Bajando", "Offline(n)": the steps every entry passes
    // through, which a restart does not need.
    static bool passingState(const QString& state);

private:
    void changed();
    void saveLater();

    TransferList& list_;
    QString dataFolder_;
    std::function<void(const QString&)> failed_;
    QTimer timer_;
    bool started_ = false;
    bool failing_ = false; // the last write failed and the user was told
};
