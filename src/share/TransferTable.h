#pragma once

#include "share/DownloadRows.h"
#include "share/UploadRows.h"

#include <QList>
#include <functional>

// The transfer list without a window, for the headless tool: downloads and uploads in one list, one ID space.
// Every change is told to the watcher (a log line in the tool).
class TransferTable : public DownloadRows, public UploadRows {
public:
    enum class Change { Added, State, Progress, Removed };
    std::function<void(Change, const DownloadEntry&)> watcher;

    int entryCount() const override { return int(entries_.size()); }
    DownloadEntry entryAt(int index) const override { return entries_.value(index); }
    int indexOf(int id) const override;
    void appendEntry(const DownloadEntry& entry) override;
    void setEntryState(int id, const QString& state) override;
    void setEntryProgress(int id, const QString& progress) override;
    void removeEntry(int id) override;

    int addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) override;
    void setUploadProgress(int id, int percent) override;
    void removeUpload(int id) override { removeEntry(id); }

private:
    void tell(Change change, const DownloadEntry& entry) const;

    QList<DownloadEntry> entries_;
};
