#pragma once

#include "library/SongTable.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// The song's row as the file is now: looked up in the table, or else analysed (decoded through the
// engine's decoders; tempo, loudness and true peak in one pass) and stored. A row from before loudness was
// measured is analysed again. Nothing when the file cannot be read or decoded, or once cancel is set.
std::optional<SongRow> tempoOf(SongTable& table, const QString& path, const std::atomic<bool>* cancel = nullptr);

// Finds the tempo of the songs the decks load and the playlists gain, one at a time on one background
// thread at the lowest priority, never on the window thread or a decoding thread. Results come back on
// the window thread (tempoKnown) and stay known for the session. The table is opened on that thread.
class TempoAnalyzer : public QObject {
    Q_OBJECT
public:
    explicit TempoAnalyzer(const QString& tableFile = SongTable::defaultFile(), QObject* parent = nullptr);
    ~TempoAnalyzer() override;

    // A song loaded on a deck: ahead of everything waiting.
    void analyseFirst(const QString& path);
    // Songs added to a playlist: after everything waiting.
    void analyse(const QStringList& paths);
    // Only what the table already knows (the explorer's column): never analyses.
    void lookUp(const QStringList& paths);
    // What is known of a song this session, as the file was when analysed.
    std::optional<SongRow> known(const QString& path) const;

Q_SIGNALS:
    void tempoKnown(const QString& path);

private:
    void run(QString tableFile);
    void enqueue(const QString& path, bool analyse, bool first);

    QHash<QString, SongRow> known_; // window thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> queue_;         // a path may stand twice (moved ahead); the first one taken counts
    QHash<QString, bool> waiting_;      // the paths in the queue, and whether to analyse (or only look up)
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};
