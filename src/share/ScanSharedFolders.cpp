/*
 * Runs the shared-folder scan on a pool thread while the calling thread waits in a local event
 * loop, then writes the scan's bytes to SrdFiles.dat. Status texts from the worker are posted back
 * through a local receiver object, so the status callback runs only on the calling thread. The
 * order is fixed: read the folder list, scan, deliver the queued status texts, write the file,
 * then send the final empty status.
 */
#include "share/ScanSharedFolders.h"

#include "common/AtomicFile.h"
#include "share/SharedFileList.h"
#include "share/SharedFolders.h"

#include <QEventLoop>
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

QString leftOutNote(int leftOut) {
    if (leftOut <= 0)
        return {};
    return QString::number(leftOut) + QStringLiteral(" archivos no se comparten: su nombre no cabe en Windows-1252");
}

int ScanSharedFolders(const QString& dataFolder, const std::function<void(const QString&)>& status, int* leftOut) {
    bool listed = false;
    const QByteArrayList folders = readDirsComp(dirsCompPath(dataFolder), &listed);
    if (!listed)
        return -1;

    // Status texts cross to the calling thread through this object's queue.
    QObject receiver;
    // The guard goes null once receiver is destroyed on return, so a queued text that arrives
    // after that is dropped instead of calling status.
    QPointer<QObject> guard(&receiver);
    auto forward = [guard, status](const QByteArray& text) {
        if (!status)
            return;
        QMetaObject::invokeMethod(
            guard.data(), [guard, status, text] { if (guard) status(QFile::decodeName(text)); }, Qt::QueuedConnection);
    };
    struct Result {
        QByteArray bytes;
        int files = 0;
        int leftOut = 0;
    };
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
    // folders and forward are captured by copy, so the worker holds no reference into this frame.
    // Each folder gets a trailing '/' because scanFolder joins entry names straight onto it.
    watcher.setFuture(QtConcurrent::run([folders, forward] {
        SharedFileList list(forward);
        for (const QByteArray& folder : folders)
            list.scanFolder(folder.endsWith('/') ? folder : folder + '/');
        return Result{list.bytes(), list.fileCount(), list.leftOutCount()};
    }));
    // The loop is entered only while the scan is still running, so an already finished scan is not
    // left waiting for a signal.
    if (!watcher.isFinished())
        loop.exec();
    const Result result = watcher.result();
    // Texts still queued belong to a finished scan; deliver them before the final clear.
    QCoreApplication::sendPostedEvents(&receiver);
    // If this throws, the final empty status and the leftOut count are skipped along with the
    // write.
    writeFileAtomically(srdFilesPath(dataFolder), result.bytes);
    if (status)
        status(QString());
    if (leftOut != nullptr)
        *leftOut = result.leftOut;
    return result.files;
}
