/*
 * Keeps one password in the keyring under a fixed service and key, through asynchronous QKeychain
 * jobs that delete themselves once finished. Each job raises pending_ before it starts, and its
 * finished handler lowers it again, so waitForPendingJobs can tell when every job has reported.
 * Callers learn the outcome only through their done callbacks, which run from the finished signal.
 */
#include "app/PasswordVault.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("sonaro");
const QString kKey = QStringLiteral("trovamesh-password");
} // namespace

PasswordVault::PasswordVault(QObject* parent) : QObject(parent) {}

void PasswordVault::load(std::function<void(const QByteArray&, bool)> done) {
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setKey(kKey);
    job->setAutoDelete(true);
    // The job is counted before start, so a wait begun straight afterwards already sees it.
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this, job, done = std::move(done)] {
        --pending_;
        // EntryNotFound still means a keyring replied, so a missing entry gives empty data with
        // answered true. Any other error gives empty data with answered false.
        const bool answered = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        done(job->error() == QKeychain::NoError ? job->binaryData() : QByteArray(), answered);
    });
    job->start();
}

void PasswordVault::store(const QByteArray& password, std::function<void(bool)> done) {
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(kService, this);
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService, this);
        write->setBinaryData(password);
        job = write;
    }
    job->setKey(kKey);
    job->setAutoDelete(true);
    ++pending_;
    const bool deleting = password.isEmpty();
    connect(job, &QKeychain::Job::finished, this, [this, job, deleting, done = std::move(done)] {
        --pending_;
        // Deleting something that is not stored leaves the keyring as wanted, so EntryNotFound
        // counts as success for a delete only.
        const bool ok = job->error() == QKeychain::NoError || (deleting && job->error() == QKeychain::EntryNotFound);
        if (done)
            done(ok);
    });
    job->start();
}

void PasswordVault::waitForPendingJobs(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Each round runs the event loop for at most 20 ms so that finished handlers can fire and
    // lower pending_. The deadline is then checked again, and user input stays unprocessed
    // meanwhile.
    while (pending_ > 0 && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}
