#pragma once

#include "library/ExplorerModel.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class TID3;

// Reads one folder for the explorer on a worker thread, so a large or slow folder never stops the window:
// first the names of its songs, sorted, then their tags in slices. Every result is delivered on the window
// thread through the receiver's event queue; nothing arrives after cancel() or the destructor.
class FolderScan {
public:
    struct Sink {
        std::function<void(const QStringList& names)> names;
        std::function<void(int firstRow, const QList<ExplorerTags>& tags)> tags;
        std::function<void()> done;
    };

    // Songs per slice of tags handed to the window.
    static constexpr int kSlice = 200;

    FolderScan(QObject* receiver, const QString& folder, Sink sink);
    // Cancels and waits for the worker, which stops after the file it is reading.
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    void cancel();

    // The files of a folder the explorer lists, sorted by name (locale-aware, letter case counts); none when
    // the folder cannot be read. stop is polled between entries.
    static QStringList songNames(const QString& folder, const std::atomic<bool>* stop = nullptr);
    // The title, artist and album of a song as LeeCancion would find them, read only from the file's tail and
    // its ID3v2 tag (or FLAC comments); empty texts without a tag.
    static ExplorerTags readTags(const QString& path, TID3& reader);

private:
    void run(const QString& folder);
    void post(std::function<void()> call);

    QObject* receiver_;
    Sink sink_; // called on the window thread only
    // Set by the window thread, polled by the worker and checked again on delivery.
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QFuture<void> future_;
};
