#pragma once

#include "LongSearch.h"
#include "SharedFileLine.h"
#include "StoreAddress.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The members and their shared files, in SQLite or PostgreSQL through Qt Sql: one set of tables for both,
// every value a bound parameter. Each thread gets a connection of its own (Qt Sql connections stay on the
// thread that opened them). Search runs on an FTS5 trigram index in SQLite and a pg_trgm GIN index in
// PostgreSQL.
class ServiceStore {
public:
    struct NewMember {
        QString nick, email, nombre, paterno, materno, ip;
        int puerto = 0;
        QByteArray passHash;
    };
    struct Member {
        qint64 id = 0;
        QByteArray passHash;
    };
    struct Hit {
        QString nombre;
        qint64 tamanio = 0;
        QString usuario, ip;
        int puerto = 0;
        qint64 conexiones = 0;
        QString titulo, autor, tipo;
    };

    static constexpr int kInsertBatch = 200;

    explicit ServiceStore(StoreAddress address);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Connects and creates the tables and the search index when missing. Throws StoreError.
    void open();
    const StoreAddress& address() const { return address_; }

    // False when the nickname is taken.
    bool addMember(const NewMember& member);
    std::optional<Member> findMember(const QString& nick);
    // A login: online from now, reachable at ip:puerto, one more connection counted.
    void markOnline(qint64 memberId, const QString& ip, int puerto, qint64 now);
    void markOffline(qint64 memberId);
    // The member's shared files become exactly these.
    void replaceFiles(qint64 memberId, const QList<SharedFile>& files);
    // Files of members online and seen at or after onlineSince, other than the searcher's, whose name, title
    // or artist contains text (letter case ignored); at most limit of them.
    QList<Hit> search(const QString& text, const QString& searcher, qint64 onlineSince, int limit);

    // Wrong passwords, kept for every process over the store: one row each, pruned by upkeep().
    void addLoginFailure(qint64 memberId, const QString& address, qint64 at);
    qint64 addressFailures(const QString& address, qint64 since);
    qint64 memberFailures(qint64 memberId, qint64 since);
    void forgetLoginFailures(qint64 before);
    // Passwords that passed lately, as RecentLogins digests: one per member, the last.
    struct RecentLogin {
        QByteArray digest;
        qint64 since = 0;
    };
    std::optional<RecentLogin> recentLogin(qint64 memberId);
    void rememberLogin(qint64 memberId, const QByteArray& digest, qint64 since);
    // For the metrics page.
    qint64 membersOnline(qint64 onlineSince);
    qint64 fileCount();

    // Moves the SQLite index merges and WAL checkpoints off the requests, so an upload only writes its own
    // rows: from now on connections leave checkpoints to upkeep(), and the index stops merging on insert.
    // Call before the requests begin, on the thread that will run upkeep(). Nothing to do for PostgreSQL.
    void beginUpkeep();
    // One step of that background work: a bounded index merge and a checkpoint that waits for nobody; on
    // PostgreSQL, the uploads' rows waiting in the trigram index's pending list sorted into the index.
    // Every minute (and at the first step), a new sample of the files for the searches' choice of trigrams
    // (LongSearch.h).
    void upkeep();
    // The rows upkeep() prunes: older than this many seconds.
    static constexpr qint64 kFailureSeconds = 10 * 60;
    // upkeep()'s latest sample of the files; none before its first step.
    std::shared_ptr<const TrigramCounts> trigramCounts();

private:
    QSqlDatabase connection();
    // A request's statement, prepared once per connection and kept: the caller binds every value by its
    // place and finishes the statement (Finished) when done with its rows.
    QSqlQuery& statement(QSqlDatabase& db, const QString& sql);
    qint64 count(const QString& sql, const QVariantList& values);
    QSqlDatabase openConnection(const QString& name);
    void exec(QSqlDatabase& db, const QString& sql);
    void sampleTrigrams(QSqlDatabase& db);
    QList<Hit> postgresqlSearch(QSqlDatabase& db, const QString& text, const QString& searcher, qint64 onlineSince,
                                int limit);
    // Runs a search's statement and reads its rows.
    static QList<Hit> readHits(QSqlQuery& query);
    void createSchema(QSqlDatabase& db);
    bool sqlite() const { return address_.kind == StoreAddress::Kind::Sqlite; }
    // Splits an upload into the files the member does not share yet and the rows of those no longer shared.
    void compareFiles(QSqlDatabase& db, qint64 memberId, const QList<SharedFile>& files, QList<SharedFile>& added,
                      QList<qint64>& gone);
    void removeFiles(QSqlDatabase& db, const QList<qint64>& ids);
    void insertFiles(QSqlQuery& query, qint64 memberId, const QList<SharedFile>& files, qsizetype from, int count);
    void insertFilesAtOnce(QSqlDatabase& db, qint64 memberId, const QList<SharedFile>& files);

    StoreAddress address_;
    QString prefix_;
    QMutex namesLock_;
    QStringList names_; // guarded by namesLock_
    std::atomic<bool> checkpointsInBackground_{false};
    bool pendingListRefused_ = false; // upkeep()'s thread only
    int upkeepSteps_ = 0;              // upkeep()'s thread only
    QMutex countsLock_;
    std::shared_ptr<const TrigramCounts> trigramCounts_; // guarded by countsLock_
    QMutex statementsLock_;
    // By connection name, then by text; guarded by statementsLock_, and each connection's own statements are
    // only used on its thread.
    std::map<QString, std::map<QString, QSqlQuery>> statements_;
};
