/*
 * Downloads and uploads sit in one list here, with one ID space and no window. Each real change
 * reaches the watcher, if one is set, only after the list already shows it. Uploads come in
 * through addUpload and then use the same state, progress and removal paths as download rows.
 */
#include "share/TransferTable.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "share/TransferText.h"


// This is a linear search by ID. It answers -1 when the ID is absent, and each setter below then
// returns without a word.
int TransferTable::indexOf(int id) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id)
            return i;
    return -1;
}

void TransferTable::tell(Change change, const DownloadEntry& entry) const {
    if (watcher)
        watcher(change, entry);
}

void TransferTable::appendEntry(const DownloadEntry& entry) {
    entries_.append(entry);
    tell(Change::Added, entry);
}

void TransferTable::setEntryState(int id, const QString& state) {
    const int i = indexOf(id);
    // Setting the state a row already has tells the watcher nothing.
    if (i < 0 || entries_[i].estado == state)
        return;
    entries_[i].estado = state;
    tell(Change::State, entries_[i]);
}

void TransferTable::setEntryProgress(int id, const QString& progress) {
    const int i = indexOf(id);
    if (i < 0 || entries_[i].pctaje == progress)
        return;
    entries_[i].pctaje = progress;
    tell(Change::Progress, entries_[i]);
}

void TransferTable::removeEntry(int id) {
    const int i = indexOf(id);
    if (i < 0)
        return;
    // The entry is taken out first, and that copy is what the watcher receives.
    const DownloadEntry gone = entries_.takeAt(i);
    tell(Change::Removed, gone);
}

int TransferTable::addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) {
    // Every current ID, download or upload, is written as text so smallestFreeId can pick. With 0,
    // 1 and 3 in the list, the upload gets 2.
    QByteArrayList ids;
    for (const DownloadEntry& e : entries_)
        ids.append(QByteArray::number(e.id));
    DownloadEntry e;
    e.id = smallestFreeId(ids);
    if (e.id < 0)
        raiseError(noFreeIdMessage());
    e.nombre = fromCp1252(name);
    e.pctaje = QStringLiteral("0%");
    e.sizekb = sizeText(size);
    e.estado = QStringLiteral("Transmitiendo");
    e.user = fromCp1252(nickname);
    e.hasSources = false;
    appendEntry(e);
    return e.id;
}

void TransferTable::setUploadProgress(int id, int percent) {
    setEntryProgress(id, QString::number(percent) + QLatin1Char('%'));
}
