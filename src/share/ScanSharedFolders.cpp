#include "share/ScanSharedFolders.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "share/SharedFileList.h"
#include "share/SharedFolders.h"

#include <QEventLoop>
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

int ScanSharedFolders(const QString& dataFolder, const std::function<void(const QString&)>& status) {
    bool listed = false;
    const QByteArrayList folders = readDirsComp(dirsCompPath(dataFolder), &listed);
    if (!listed)
        return -1;

    // Status texts cross to the calling thread through this object's queue.
    QObject receiver;
    QPointer<QObject> guard(&receiver);
    auto forward = [guard, status](const QByteArray& text) {
        if (!status)
            return;
        QMetaObject::invokeMethod(
            guard.data(), [guard, status, text] { if (guard) status(fromCp1252(text)); }, Qt::QueuedConnection);
    };
    struct Result {
        QByteArray bytes;
        int files = 0;
    };
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([folders, forward] {
        SharedFileList list(forward);
        for (const QByteArray& folder : folders)
            list.scanFolder(folder.endsWith('/') ? folder : folder + '/');
        return Result{list.bytes(), list.fileCount()};
    }));
    if (!watcher.isFinished())
        loop.exec();
    const Result result = watcher.result();
    // Texts still queued belong to a finished scan; deliver them before the final clear.
    QCoreApplication::sendPostedEvents(&receiver);
    writeFileAtomically(srdFilesPath(dataFolder), result.bytes);
    if (status)
        status(QString());
    return result.files;
}
