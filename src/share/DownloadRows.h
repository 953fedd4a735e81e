#pragma once

#include "share/DownloadEntry.h"

#include <QString>

// Where the download scheduler keeps its entries: the transfer list in the window, a table in the tool. Rows
// are in list order and identified by their entry ID; uploads share the list (and the IDs).
class DownloadRows {
public:
    virtual ~DownloadRows() = default;
    virtual int entryCount() const = 0;
    virtual DownloadEntry entryAt(int index) const = 0;
    // The row's index for an entry ID, or -1.
    virtual int indexOf(int id) const = 0;
    virtual void appendEntry(const DownloadEntry& entry) = 0;
    virtual void setEntryState(int id, const QString& state) = 0;
    virtual void setEntryProgress(int id, const QString& progress) = 0;
    virtual void removeEntry(int id) = 0;
};
