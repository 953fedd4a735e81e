#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <vector>

// The scratch WAV files of the tracks a rip has in flight, one per track: the first is the given name
// ("Swap.dat"), the others take a number before its extension beside it ("Swap2.dat", "Swap3.dat"). A track
// holds its file from the start of its reading to the end of its encoding. Any thread.
class RipScratchFiles {
public:
    RipScratchFiles(const QString& first, int count);

    // Waits until a file is free and takes it; answers its index.
    int acquire();
    void release(int index);
    const QString& path(int index) const { return paths_[static_cast<std::size_t>(index)]; }
    // Deletes every one of the files, taken or not (at a batch's start and end).
    void removeAll() const;

    // The name of the index-th file (0 is first itself).
    static QString nameFor(const QString& first, int index);

private:
    std::vector<QString> paths_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<bool> taken_; // guarded by mutex_
};
