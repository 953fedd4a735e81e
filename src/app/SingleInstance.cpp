#include "app/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>
#include <limits>

SingleInstance::SingleInstance() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(folder + QStringLiteral("/SonaroMutex.lock"));
    // A lock left by a copy that crashed is stale (its process is gone) and is taken over; a live lock never
    // goes stale by age, however long Sonaro runs.
    lock_->setStaleLockTime(std::numeric_limits<int>::max());
    acquired_ = lock_->tryLock(0);
}
