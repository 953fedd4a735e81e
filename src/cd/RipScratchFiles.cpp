/*
 * Hands out a fixed pool of scratch file paths to track reads running at once. The constructor
 * builds every path up front, acquire blocks on the condition variable until a slot is free, and
 * release frees its slot and wakes every waiter.
 */
#include "cd/RipScratchFiles.h"

#include <QFile>

RipScratchFiles::RipScratchFiles(const QString& first, int count) : taken_(static_cast<std::size_t>(count), false) {
    for (int i = 0; i < count; ++i)
        paths_.push_back(nameFor(first, i));
}

QString RipScratchFiles::nameFor(const QString& first, int index) {
    if (index == 0)
        return first;
    const int slash = static_cast<int>(first.lastIndexOf(QLatin1Char('/')));
    int dot = static_cast<int>(first.lastIndexOf(QLatin1Char('.')));
    // A dot that lies only in a folder name, or no dot at all, puts the number at the end:
    // "dir.x/Swap" with index 1 gives "dir.x/Swap2".
    if (dot <= slash)
        dot = static_cast<int>(first.size());
    return first.left(dot) + QString::number(index + 1) + first.mid(dot);
}

int RipScratchFiles::acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        for (std::size_t i = 0; i < taken_.size(); ++i)
            if (!taken_[i]) {
                taken_[i] = true;
                return static_cast<int>(i);
            }
        freed_.wait(lock);
    }
}

void RipScratchFiles::release(int index) {
    {
        std::lock_guard lock(mutex_);
        taken_[static_cast<std::size_t>(index)] = false;
    }
    freed_.notify_all();
}

void RipScratchFiles::removeAll() const {
    for (const QString& path : paths_)
        QFile::remove(path);
}
