/*
 * Runs song look-ups and analyses on one worker thread, fed by a mutex-guarded queue. enqueue
 * records each path in waiting_ along with whether to analyse it. The worker pops paths and calls
 * either tempoOf or only findCurrent on its own SongTable. It posts each row found back to this
 * object's thread, where known_ is filled and tempoKnown emitted. The destructor sets quit_ and
 * cancel_, so a running analysis can stop early and the worker leaves without taking the rest of
 * the queue.
 */
#include "decks/TempoAnalyzer.h"

#include "engine/TempoAnalysis.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

std::optional<SongRow> tempoOf(SongTable& table, const QString& path, const std::atomic<bool>* cancel) {
    // A row that is found but was not measured falls through and is analysed again.
    if (auto row = table.findCurrent(path); row && row->measured)
        return row;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    SongRow row;
    row.path = path;
    row.size = info.size();
    row.modified = info.lastModified().toMSecsSinceEpoch();
    BeatGrid grid;
    Loudness loudness;
    // A failed or cancelled analysis stores nothing, so the song is tried again the next time it
    // is queued.
    if (!TempoAnalysis::analyseFile(QFile::encodeName(path).toStdString(), grid, cancel, &loudness))
        return std::nullopt;
    row.measured = true;
    row.loudness = loudness.integrated;
    row.truePeak = loudness.truePeak;
    row.bpm = grid.bpm;
    row.firstBeat = grid.firstBeat;
    row.beatPeriod = grid.beatPeriod;
    table.store(row);
    return row;
}

TempoAnalyzer::TempoAnalyzer(const QString& tableFile, QObject* parent) : QObject(parent) {
    thread_ = std::thread([this, tableFile] { run(tableFile); });
}

TempoAnalyzer::~TempoAnalyzer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    // cancel_ is atomic and set outside the lock, because the analysis reads it while the lock is
    // not held.
    cancel_ = true;
    wake_.notify_all();
    // Joining here keeps the worker from touching the queue or mutex after they are destroyed.
    // Rows it posted but not yet delivered are queued to this object and go with it.
    thread_.join();
}

void TempoAnalyzer::enqueue(const QString& path, bool analyse, bool first) {
    if (path.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        const auto it = waiting_.find(path);
        if (it != waiting_.end()) {
            *it = *it || analyse;
            if (!first)
                return;
        } else {
            waiting_.insert(path, analyse);
        }
        // A first request is pushed to the front even when the path is already queued. When the
        // older entry is popped later, it is skipped because waiting_ no longer holds the path.
        if (first)
            queue_.push_front(path);
        else
            queue_.push_back(path);
    }
    wake_.notify_one();
}

void TempoAnalyzer::analyseFirst(const QString& path) { enqueue(path, true, true); }

void TempoAnalyzer::analyse(const QStringList& paths) {
    for (const QString& path : paths)
        enqueue(path, true, false);
}

void TempoAnalyzer::lookUp(const QStringList& paths) {
    for (const QString& path : paths)
        if (!known_.contains(path))
            enqueue(path, false, false);
}

std::optional<SongRow> TempoAnalyzer::known(const QString& path) const {
    const auto it = known_.constFind(path);
    if (it == known_.constEnd())
        return std::nullopt;
    return *it;
}

void TempoAnalyzer::run(QString tableFile) {
    // The lowest priority: the decks and the window never wait for an analysis.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    // The table is opened on the worker, so only this thread ever uses it.
    SongTable table(tableFile);
    for (;;) {
        QString path;
        bool analyse = false;
        {
            std::unique_lock lock(mutex_);
            // quit_ is tested before the queue, so paths still waiting at shutdown are never
            // taken.
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            path = queue_.front();
            queue_.pop_front();
            const auto it = waiting_.find(path);
            if (it == waiting_.end())
                continue; // taken already from its earlier place
            analyse = *it;
            waiting_.erase(it);
        }
        // This runs outside the lock, so enqueue never waits for an analysis to finish.
        std::optional<SongRow> row = analyse ? tempoOf(table, path, &cancel_) : table.findCurrent(path);
        if (!row)
            continue;
        QMetaObject::invokeMethod(
            this,
            [this, row = *row] {
                known_.insert(row.path, row);
                Q_EMIT tempoKnown(row.path);
            },
            Qt::QueuedConnection);
    }
}
