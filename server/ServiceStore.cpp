#include "ServiceStore.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>
#include <QVariant>
#include <sqlite3.h>

namespace {
QAtomicInt storeCount;

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw StoreError((what + QLatin1String(": ") + error.text()).toStdString());
}

QSqlQuery prepared(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.prepare(sql))
        fail(QStringLiteral("prepare"), query.lastError());
    return query;
}

// Qt Sql binds a null QString as NULL; an empty text must stay an empty text.
QString nonNull(const QString& value) { return value.isNull() ? QStringLiteral("") : value; }

// Ends a kept statement's run when its caller is done, so that SQLite's read transaction ends with it.
struct Finished {
    QSqlQuery& query;
    ~Finished() { query.finish(); }
};

void run(QSqlQuery& query) {
    if (!query.exec())
        fail(QStringLiteral("query"), query.lastError());
}

// One element of a PostgreSQL array literal, after those in items: always quoted, so an empty text stays an
// empty text and never reads as NULL.
void appendArrayItem(QString& items, const QString& value) {
    if (!items.isEmpty())
        items += QLatin1Char(',');
    items += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            items += QLatin1Char('\\');
        items += c;
    }
    items += QLatin1Char('"');
}

// PostgreSQL keeps the searched columns lower case in one more column, with chr(1) between them: a search
// text never holds it, so no match spans two columns. ILIKE lowers each row's text as it goes, at about
// 1.5 µs a row; LIKE on the lowered text takes 0.4 and finds the same rows, since ILIKE is lower(text)
// LIKE lower(pattern) on a UTF-8 database.
constexpr char kPgFolded[] = "lower(nombre || chr(1) || titulo || chr(1) || autor)";
// What its trigram index holds: that text with each blank written as a letter, so that a text with a blank
// still has trigrams of its own.
constexpr char kPgWords[] = "replace(folded, ' ', 'x')";
// Held while PostgreSQL's tables and indexes are made (pg_advisory_lock's key, "TMSC").
constexpr qint64 kSchemaLock = 0x544d5343;

// A search's columns, in the order readHits() reads them.
const QString kHitColumns =
    QStringLiteral("f.nombre, f.tamanio, m.nick, m.ip, m.puerto, m.logins, f.titulo, f.autor, f.tipo");

// The search text as a LIKE pattern that matches it anywhere, its own wildcards taken literally.
QString likePattern(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
} // namespace

ServiceStore::ServiceStore(StoreAddress address)
    : address_(std::move(address)), prefix_(QStringLiteral("trovamesh-%1-").arg(storeCount.fetchAndAddRelaxed(1))) {}

ServiceStore::~ServiceStore() {
    {
        const QMutexLocker statementsLock(&statementsLock_);
        statements_.clear();
    }
    const QMutexLocker lock(&namesLock_);
    for (const QString& name : std::as_const(names_))
        QSqlDatabase::removeDatabase(name);
}

void ServiceStore::open() {
    QSqlDatabase db = connection();
    createSchema(db);
}

QSqlDatabase ServiceStore::connection() {
    const QString name = prefix_ + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    return openConnection(name);
}

QSqlQuery& ServiceStore::statement(QSqlDatabase& db, const QString& sql) {
    std::map<QString, QSqlQuery>* kept = nullptr;
    {
        const QMutexLocker lock(&statementsLock_);
        kept = &statements_[db.connectionName()];
    }
    auto found = kept->find(sql);
    if (found == kept->end()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            fail(QStringLiteral("prepare"), query.lastError());
        found = kept->emplace(sql, std::move(query)).first;
    }
    return found->second;
}

QSqlDatabase ServiceStore::openConnection(const QString& name) {
    {
        const QMutexLocker lock(&statementsLock_);
        statements_.erase(name); // prepared on a connection that is gone
    }
    QSqlDatabase db;
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
    } else {
        db = QSqlDatabase::addDatabase(sqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        const QMutexLocker lock(&namesLock_);
        names_.append(name);
    }
    if (sqlite()) {
        db.setDatabaseName(address_.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(address_.host);
        if (address_.port > 0)
            db.setPort(address_.port);
        db.setUserName(address_.user);
        db.setPassword(address_.password);
        db.setDatabaseName(address_.database);
    }
    if (!db.open())
        fail(QStringLiteral("open"), db.lastError());
    if (sqlite()) {
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
        exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
        // Searches keep more of the index in the connection's own cache instead of a system call per page.
        exec(db, QStringLiteral("PRAGMA cache_size=-65536"));
        if (checkpointsInBackground_)
            exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
            !addContainsFunction(*static_cast<sqlite3* const*>(handle.constData())))
            throw StoreError("open: the search function could not be added");
    } else {
        // Statements are kept prepared and planned once. A search's way through the files is chosen here
        // from the sample (the index conditions it has, or none), not from its values, and planning it again
        // for each text took 0.5-2 ms.
        exec(db, QStringLiteral("SET plan_cache_mode = force_generic_plan"));
        // A scan of the files table starts at its first row even while others scan it, so a search's rows
        // come in the same order whatever else runs.
        exec(db, QStringLiteral("SET synchronize_seqscans = off"));
        // Nor is it split among workers, whose rows would arrive in the order they happen to find them.
        exec(db, QStringLiteral("SET max_parallel_workers_per_gather = 0"));
        // An upload's rows wait in the trigram index's pending list, which upkeep() sorts into the index
        // in the background: at the default 4 MB a 5,000-file upload had to sort the list in itself.
        exec(db, QStringLiteral("SET gin_pending_list_limit = '64MB'"));
        // The planner read 53,000 rows of the files table for a text that 1 % of them hold (85 ms), where the
        // trigram index reached the reply's rows in 6. Every statement here reads rows by key or through that
        // index; a search that must read the table has no index it could take, and still reads it.
        exec(db, QStringLiteral("SET enable_seqscan = off"));
        // Nor are statements compiled: the setting above makes a table read look costly enough for it, and
        // compiling took 160 ms where the read takes 4.
        exec(db, QStringLiteral("SET jit = off"));
    }
    return db;
}

void ServiceStore::beginUpkeep() {
    if (!sqlite())
        return;
    checkpointsInBackground_ = true;
    QSqlDatabase db = connection();
    exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    // Kept in the index's own settings; the index still merges by itself when its segments pile up.
    exec(db, QStringLiteral("INSERT INTO files_search(files_search, rank) VALUES('automerge', 0)"));
}

void ServiceStore::sampleTrigrams(QSqlDatabase& db) {
    // Rows picked by random id, 500 ids a statement, where reading every file would take seconds. An id that
    // no file has any more is just a miss: taking the next file instead had the first file after a gap stand
    // for the whole gap (one file in 40 of a sample, after one member's list was replaced).
    constexpr int kSampleRows = 4000;
    constexpr int kIdsPerLookup = 500;
    constexpr int kMostLookups = 80; // enough while at least one id in ten still has its file
    auto counts = std::make_shared<TrigramCounts>();
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral("SELECT max(id) FROM files")) || !last.next())
        fail(QStringLiteral("sample"), last.lastError());
    const qint64 maxId = last.value(0).toLongLong();
    last.finish();
    if (maxId > 0) {
        QString sql = QStringLiteral("SELECT nombre, titulo, autor FROM files WHERE id IN (?");
        sql += QStringLiteral(", ?").repeated(kIdsPerLookup - 1) + QLatin1Char(')');
        QSqlQuery rows = prepared(db, sql);
        for (int lookup = 0; lookup < kMostLookups && counts->rows() < kSampleRows; ++lookup) {
            for (int i = 0; i < kIdsPerLookup; ++i)
                rows.bindValue(i, QRandomGenerator::global()->bounded(maxId) + 1);
            run(rows);
            while (rows.next() && counts->rows() < kSampleRows)
                counts->addRow(
                    {rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString()});
            rows.finish();
        }
        // Ids so sparse that fewer than one in forty has its file: the first files stand in for the rest.
        if (counts->rows() < kSampleRows / 4) {
            QSqlQuery first =
                prepared(db, QStringLiteral("SELECT nombre, titulo, autor FROM files ORDER BY id LIMIT ?"));
            first.bindValue(0, kSampleRows - counts->rows());
            run(first);
            while (first.next())
                counts->addRow(
                    {first.value(0).toString(), first.value(1).toString(), first.value(2).toString()});
        }
    }
    const QMutexLocker lock(&countsLock_);
    trigramCounts_ = std::move(counts);
}

std::shared_ptr<const TrigramCounts> ServiceStore::trigramCounts() {
    const QMutexLocker lock(&countsLock_);
    return trigramCounts_;
}

void ServiceStore::upkeep() {
    forgetLoginFailures(QDateTime::currentSecsSinceEpoch() - kFailureSeconds);
    QSqlDatabase db = connection();
    // Sampled at the first step (not before the requests begin), again every step until there are files, then
    // every minute.
    const auto counts = trigramCounts();
    if (++upkeepSteps_ % 60 == 0 || !counts || counts->rows() == 0)
        sampleTrigrams(db);
    if (!sqlite()) {
        // Searches read the whole pending list: it is kept to what arrived since the last step. Only the
        // index's owner may do this; a process without that right leaves it to autovacuum.
        if (pendingListRefused_)
            return;
        QSqlQuery clean(db);
        if (!clean.exec(QStringLiteral("SELECT gin_clean_pending_list('files_words')"))) {
            pendingListRefused_ = clean.lastError().nativeErrorCode() == QLatin1String("42501"); // not the owner
            fail(QStringLiteral("pending list"), clean.lastError());
        }
        return;
    }
    exec(db, QStringLiteral("INSERT INTO files_search(files_search, rank) VALUES('merge', 200)"));
    exec(db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

void ServiceStore::exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(sql.left(60), query.lastError());
}

void ServiceStore::createSchema(QSqlDatabase& db) {
    // The same tables on both; only the key's spelling and the search index differ.
    const QString key = sqlite() ? QStringLiteral("INTEGER PRIMARY KEY") : QStringLiteral("BIGSERIAL PRIMARY KEY");
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS members ("
                            "id %1, nick TEXT NOT NULL UNIQUE, pass_hash TEXT NOT NULL, email TEXT NOT NULL, "
                            "nombre TEXT NOT NULL, paterno TEXT NOT NULL, materno TEXT NOT NULL, "
                            "ip TEXT NOT NULL, puerto INTEGER NOT NULL, online INTEGER NOT NULL DEFAULT 0, "
                            "last_seen BIGINT NOT NULL DEFAULT 0, logins BIGINT NOT NULL DEFAULT 0)")
                 .arg(key));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS files ("
                            "id %1, member_id BIGINT NOT NULL REFERENCES members(id) ON DELETE CASCADE, "
                            "nombre TEXT NOT NULL, tamanio BIGINT NOT NULL, titulo TEXT NOT NULL, "
                            "autor TEXT NOT NULL, tipo TEXT NOT NULL)")
                 .arg(key));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS files_member ON files(member_id)"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS members_online ON members(online, last_seen)"));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS login_failures (member_id BIGINT NOT NULL, "
                            "address TEXT NOT NULL, at BIGINT NOT NULL)"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS login_failures_address ON login_failures(address, at)"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS login_failures_member ON login_failures(member_id, at)"));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS recent_logins (member_id BIGINT PRIMARY KEY, "
                            "digest TEXT NOT NULL, since BIGINT NOT NULL)"));
    if (sqlite()) {
        exec(db, QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS files_search USING fts5("
                                "nombre, titulo, autor, content='files', content_rowid='id', tokenize='trigram')"));
        // The index is written once per upload (replaceFiles), not by triggers row by row; stores made
        // with the triggers lose them here.
        exec(db, QStringLiteral("DROP TRIGGER IF EXISTS files_search_add"));
        exec(db, QStringLiteral("DROP TRIGGER IF EXISTS files_search_drop"));
    } else {
        exec(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        // Stores made before the lowered column gain it and lose their old index here, once: about 40 s for a
        // million files. The lock keeps servers started together from doing it twice.
        exec(db, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kSchemaLock));
        exec(db,
             QStringLiteral("ALTER TABLE files ADD COLUMN IF NOT EXISTS folded TEXT GENERATED ALWAYS AS (%1) "
                            "STORED")
                 .arg(QLatin1String(kPgFolded)));
        exec(db, QStringLiteral("DROP INDEX IF EXISTS files_search"));
        exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS files_words ON files USING gin (%1 gin_trgm_ops)")
                     .arg(QLatin1String(kPgWords)));
        exec(db, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLock));
    }
}

bool ServiceStore::addMember(const NewMember& member) {
    QSqlDatabase db = connection();
    if (findMember(member.nick))
        return false;
    QSqlQuery query = prepared(db, QStringLiteral("INSERT INTO members (nick, pass_hash, email, nombre, paterno, "
                                                  "materno, ip, puerto) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(nonNull(member.nick));
    query.addBindValue(QString::fromLatin1(member.passHash));
    query.addBindValue(nonNull(member.email));
    query.addBindValue(nonNull(member.nombre));
    query.addBindValue(nonNull(member.paterno));
    query.addBindValue(nonNull(member.materno));
    query.addBindValue(nonNull(member.ip));
    query.addBindValue(member.puerto);
    if (query.exec())
        return true;
    if (findMember(member.nick))
        return false; // another request registered the same nickname in between
    fail(QStringLiteral("add member"), query.lastError());
}

std::optional<ServiceStore::Member> ServiceStore::findMember(const QString& nick) {
    QSqlDatabase db = connection();
    QSqlQuery& query = statement(db, QStringLiteral("SELECT id, pass_hash FROM members WHERE nick = ?"));
    const Finished done{query};
    query.bindValue(0, nick);
    run(query);
    if (!query.next())
        return std::nullopt;
    return Member{query.value(0).toLongLong(), query.value(1).toString().toLatin1()};
}

void ServiceStore::markOnline(qint64 memberId, const QString& ip, int puerto, qint64 now) {
    QSqlDatabase db = connection();
    QSqlQuery& query = statement(db, QStringLiteral("UPDATE members SET online = 1, last_seen = ?, ip = ?, "
                                                    "puerto = ?, logins = logins + 1 WHERE id = ?"));
    const Finished done{query};
    query.bindValue(0, now);
    query.bindValue(1, nonNull(ip));
    query.bindValue(2, puerto);
    query.bindValue(3, memberId);
    run(query);
}

void ServiceStore::markOffline(qint64 memberId) {
    QSqlDatabase db = connection();
    QSqlQuery query = prepared(db, QStringLiteral("UPDATE members SET online = 0 WHERE id = ?"));
    query.addBindValue(memberId);
    run(query);
}

qint64 ServiceStore::count(const QString& sql, const QVariantList& values) {
    QSqlDatabase db = connection();
    QSqlQuery& query = statement(db, sql);
    const Finished done{query};
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    run(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

void ServiceStore::addLoginFailure(qint64 memberId, const QString& address, qint64 at) {
    QSqlDatabase db = connection();
    QSqlQuery query = prepared(db, QStringLiteral("INSERT INTO login_failures (member_id, address, at) VALUES (?, ?, ?)"));
    query.addBindValue(memberId);
    query.addBindValue(nonNull(address));
    query.addBindValue(at);
    run(query);
}

qint64 ServiceStore::addressFailures(const QString& address, qint64 since) {
    return count(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE address = ? AND at >= ?"),
                 {nonNull(address), since});
}

qint64 ServiceStore::memberFailures(qint64 memberId, qint64 since) {
    return count(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE member_id = ? AND at >= ?"),
                 {memberId, since});
}

void ServiceStore::forgetLoginFailures(qint64 before) {
    QSqlDatabase db = connection();
    QSqlQuery query = prepared(db, QStringLiteral("DELETE FROM login_failures WHERE at < ?"));
    query.addBindValue(before);
    run(query);
    QSqlQuery logins = prepared(db, QStringLiteral("DELETE FROM recent_logins WHERE since < ?"));
    logins.addBindValue(before);
    run(logins);
}

std::optional<ServiceStore::RecentLogin> ServiceStore::recentLogin(qint64 memberId) {
    QSqlDatabase db = connection();
    QSqlQuery& query = statement(db, QStringLiteral("SELECT digest, since FROM recent_logins WHERE member_id = ?"));
    const Finished done{query};
    query.bindValue(0, memberId);
    run(query);
    if (!query.next())
        return std::nullopt;
    return RecentLogin{QByteArray::fromHex(query.value(0).toString().toLatin1()), query.value(1).toLongLong()};
}

void ServiceStore::rememberLogin(qint64 memberId, const QByteArray& digest, qint64 since) {
    QSqlDatabase db = connection();
    QSqlQuery query = prepared(db, QStringLiteral("INSERT INTO recent_logins (member_id, digest, since) VALUES (?, ?, ?) "
                                                  "ON CONFLICT (member_id) DO UPDATE SET digest = excluded.digest, "
                                                  "since = excluded.since"));
    query.addBindValue(memberId);
    query.addBindValue(QString::fromLatin1(digest.toHex()));
    query.addBindValue(since);
    run(query);
}

qint64 ServiceStore::membersOnline(qint64 onlineSince) {
    return count(QStringLiteral("SELECT COUNT(*) FROM members WHERE online = 1 AND last_seen >= ?"), {onlineSince});
}

qint64 ServiceStore::fileCount() {
    return count(QStringLiteral("SELECT COUNT(*) FROM files"), {});
}

void ServiceStore::replaceFiles(qint64 memberId, const QList<SharedFile>& files) {
    QSqlDatabase db = connection();
    // SQLite: take the write lock at once, so two uploads wait for each other instead of failing.
    if (sqlite())
        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    else if (!db.transaction())
        fail(QStringLiteral("begin"), db.lastError());
    try {
        // A login uploads the whole list again, mostly unchanged: rows that stay are left alone, and only
        // what changed leaves or enters the table and its search index.
        QList<SharedFile> added;
        QList<qint64> gone;
        compareFiles(db, memberId, files, added, gone);
        removeFiles(db, gone);
        qint64 lastId = 0;
        if (sqlite()) {
            QSqlQuery last = prepared(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM files"));
            run(last);
            lastId = last.next() ? last.value(0).toLongLong() : 0;
        }
        // SQLite runs in this process: one statement, prepared once, per row costs no round trips, while
        // its binding of a statement's parameters grows with their square. PostgreSQL takes the whole list
        // in one statement.
        if (sqlite()) {
            QSqlQuery insert(db);
            for (qsizetype from = 0; from < added.size(); ++from)
                insertFiles(insert, memberId, added, from, 1);
        } else if (!added.isEmpty()) {
            insertFilesAtOnce(db, memberId, added);
        }
        // SQLite's search index holds copies of the texts: the new rows (numbered after every row there was,
        // as the write lock is held) enter it in one statement rather than by a trigger row by row.
        if (sqlite() && !added.isEmpty()) {
            QSqlQuery index = prepared(db, QStringLiteral("INSERT INTO files_search(rowid, nombre, titulo, autor) "
                                                          "SELECT id, nombre, titulo, autor FROM files "
                                                          "WHERE member_id = ? AND id > ?"));
            index.addBindValue(memberId);
            index.addBindValue(lastId);
            run(index);
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        fail(QStringLiteral("commit"), db.lastError());
}

void ServiceStore::compareFiles(QSqlDatabase& db, qint64 memberId, const QList<SharedFile>& files,
                                QList<SharedFile>& added, QList<qint64>& gone) {
    // Fields never hold control characters, so \x01 keeps them apart.
    const auto key = [](const QString& nombre, qint64 tamanio, const QString& titulo, const QString& autor,
                        const QString& tipo) {
        const QChar gap(1);
        return nombre + gap + QString::number(tamanio) + gap + titulo + gap + autor + gap + tipo;
    };
    QHash<QString, QList<qint64>> kept;
    QSqlQuery current = prepared(db, QStringLiteral("SELECT id, nombre, tamanio, titulo, autor, tipo FROM files "
                                                    "WHERE member_id = ?"));
    current.setForwardOnly(true);
    current.addBindValue(memberId);
    run(current);
    while (current.next())
        kept[key(current.value(1).toString(), current.value(2).toLongLong(), current.value(3).toString(),
                 current.value(4).toString(), current.value(5).toString())]
            .append(current.value(0).toLongLong());
    for (const SharedFile& file : files) {
        const auto found = kept.find(key(nonNull(file.nombre), file.tamanio, nonNull(file.titulo),
                                         nonNull(file.autor), nonNull(file.tipo)));
        if (found != kept.end() && !found->isEmpty())
            found->removeLast();
        else
            added.append(file);
    }
    for (const QList<qint64>& ids : std::as_const(kept))
        gone += ids;
}

void ServiceStore::removeFiles(QSqlDatabase& db, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    if (sqlite()) {
        // The index entry goes first: removing it needs the row's texts.
        QSqlQuery unindex = prepared(db, QStringLiteral("INSERT INTO files_search(files_search, rowid, nombre, "
                                                        "titulo, autor) SELECT 'delete', id, nombre, titulo, "
                                                        "autor FROM files WHERE id = ?"));
        QSqlQuery drop = prepared(db, QStringLiteral("DELETE FROM files WHERE id = ?"));
        for (const qint64 id : ids) {
            unindex.addBindValue(id);
            run(unindex);
            drop.addBindValue(id);
            run(drop);
        }
        return;
    }
    QSqlQuery drop(db);
    for (qsizetype from = 0; from < ids.size(); from += kInsertBatch) {
        const int count = int(std::min<qsizetype>(kInsertBatch, ids.size() - from));
        if (drop.lastQuery().isEmpty() || drop.boundValues().size() != count) {
            QString sql = QStringLiteral("DELETE FROM files WHERE id IN (?");
            sql += QStringLiteral(", ?").repeated(count - 1) + QLatin1Char(')');
            if (!drop.prepare(sql))
                fail(QStringLiteral("prepare"), drop.lastError());
        }
        for (int i = 0; i < count; ++i)
            drop.addBindValue(ids[from + i]);
        run(drop);
    }
}

void ServiceStore::insertFilesAtOnce(QSqlDatabase& db, qint64 memberId, const QList<SharedFile>& files) {
    // Five arrays, one per column, unnested in the list's order: the rows get their ids in that order.
    QSqlQuery& insert = statement(db, QStringLiteral("INSERT INTO files (member_id, nombre, tamanio, titulo, autor, "
                                                     "tipo) SELECT ?::bigint, nombre, tamanio, titulo, autor, tipo "
                                                     "FROM unnest(?::text[], ?::bigint[], ?::text[], ?::text[], "
                                                     "?::text[]) WITH ORDINALITY AS u(nombre, tamanio, titulo, "
                                                     "autor, tipo, n) ORDER BY n"));
    const Finished done{insert};
    QString nombres, tamanios, titulos, autores, tipos;
    for (const SharedFile& file : files) {
        appendArrayItem(nombres, file.nombre);
        tamanios += (tamanios.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(file.tamanio);
        appendArrayItem(titulos, file.titulo);
        appendArrayItem(autores, file.autor);
        appendArrayItem(tipos, file.tipo);
    }
    const auto closed = [](const QString& items) { return QLatin1Char('{') + items + QLatin1Char('}'); };
    insert.bindValue(0, memberId);
    insert.bindValue(1, closed(nombres));
    insert.bindValue(2, closed(tamanios));
    insert.bindValue(3, closed(titulos));
    insert.bindValue(4, closed(autores));
    insert.bindValue(5, closed(tipos));
    run(insert);
}

void ServiceStore::insertFiles(QSqlQuery& query, qint64 memberId, const QList<SharedFile>& files, qsizetype from,
                               int count) {
    // A statement of the same size as the last one is used again as prepared.
    if (query.lastQuery().isEmpty() || query.boundValues().size() != count * 6) {
        QString sql = QStringLiteral("INSERT INTO files (member_id, nombre, tamanio, titulo, autor, tipo) VALUES ");
        for (int i = 0; i < count; ++i)
            sql += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
        if (!query.prepare(sql))
            fail(QStringLiteral("prepare"), query.lastError());
    }
    for (int i = 0; i < count; ++i) {
        const SharedFile& file = files[from + i];
        query.addBindValue(memberId);
        query.addBindValue(nonNull(file.nombre));
        query.addBindValue(file.tamanio);
        query.addBindValue(nonNull(file.titulo));
        query.addBindValue(nonNull(file.autor));
        query.addBindValue(nonNull(file.tipo));
    }
    run(query);
}

QList<ServiceStore::Hit> ServiceStore::search(const QString& text, const QString& searcher, qint64 onlineSince,
                                              int limit) {
    QSqlDatabase db = connection();
    if (!sqlite())
        return postgresqlSearch(db, text, searcher, onlineSince, limit);
    // CROSS JOIN keeps the index first on SQLite: the matches are looked up, then their owners.
    static const QString sqliteSql = QStringLiteral("SELECT %1 FROM files_search CROSS JOIN files f ON f.id = "
                                                    "files_search.rowid CROSS JOIN members m ON m.id = f.member_id "
                                                    "WHERE files_search MATCH ? AND %2m.online = 1 "
                                                    "AND m.last_seen >= ? AND m.nick <> ? LIMIT ?")
                                         .arg(kHitColumns);
    static const QString sqlitePhraseSql = sqliteSql.arg(QString());
    // A long text's rows are checked for the whole text before their owners are looked up.
    static const QString sqliteCheckedSql =
        sqliteSql.arg(QStringLiteral("trovamesh_contains(f.nombre, f.titulo, f.autor, ?) AND "));
    const IndexQuery indexed = indexQuery(text, trigramCounts().get());
    const bool checked = !indexed.folded.isEmpty();
    QSqlQuery& query = statement(db, checked ? sqliteCheckedSql : sqlitePhraseSql);
    // Run on SQLite's own interface: through QSqlQuery, SQLite turned every value into UTF-16 and Qt wrapped
    // it in a QVariant, about 8 % of the server's time under load.
    const QVariant handle = query.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        throw StoreError("search: no SQLite statement");
    sqlite3_stmt* const row = *static_cast<sqlite3_stmt* const*>(handle.constData());
    const struct Reset {
        sqlite3_stmt* row;
        ~Reset() {
            sqlite3_reset(row); // ends the read transaction
            sqlite3_clear_bindings(row);
        }
    } reset{row};
    const QByteArray match = indexed.match.toUtf8(), who = nonNull(searcher).toUtf8();
    int at = 1;
    sqlite3_bind_text(row, at++, match.constData(), int(match.size()), SQLITE_STATIC);
    if (checked)
        sqlite3_bind_text(row, at++, indexed.folded.constData(), int(indexed.folded.size()), SQLITE_STATIC);
    sqlite3_bind_int64(row, at++, onlineSince);
    sqlite3_bind_text(row, at++, who.constData(), int(who.size()), SQLITE_STATIC);
    sqlite3_bind_int64(row, at++, limit);
    const auto column = [row](int index) {
        const unsigned char* utf8 = sqlite3_column_text(row, index); // before its length, as SQLite asks
        return QString::fromUtf8(reinterpret_cast<const char*>(utf8), sqlite3_column_bytes(row, index));
    };
    QList<Hit> hits;
    int step;
    while ((step = sqlite3_step(row)) == SQLITE_ROW) {
        Hit hit;
        hit.nombre = column(0);
        hit.tamanio = sqlite3_column_int64(row, 1);
        hit.usuario = column(2);
        hit.ip = column(3);
        hit.puerto = sqlite3_column_int(row, 4);
        hit.conexiones = sqlite3_column_int64(row, 5);
        hit.titulo = column(6);
        hit.autor = column(7);
        hit.tipo = column(8);
        hits.append(std::move(hit));
    }
    if (step != SQLITE_DONE)
        throw StoreError(std::string("search: ") + sqlite3_errmsg(sqlite3_db_handle(row)));
    return hits;
}

QList<ServiceStore::Hit> ServiceStore::postgresqlSearch(QSqlDatabase& db, const QString& text,
                                                        const QString& searcher, qint64 onlineSince,
                                                        int limit) {
    const PgSearchPlan plan = pgSearchPlan(text, trigramCounts().get());
    QString where;
    for (qsizetype i = 0; i < plan.indexed.size(); ++i)
        where += QLatin1String(kPgWords) + QLatin1String(" LIKE (SELECT lower(?)) AND ");
    // The files come first and each one's owner is then read by its key, as on SQLite. Left to choose, the
    // planner went by the members' statistics, which never hold the last minutes' times: it took the online
    // members to be none and read every one of their files instead (1.7 s for a 10-letter text). OFFSET 0
    // keeps the owner's conditions out of that choice.
    QSqlQuery& query = statement(
        db,
        QStringLiteral("SELECT %1 FROM files f CROSS JOIN LATERAL (SELECT nick, ip, puerto, logins, online, "
                       "last_seen FROM members WHERE id = f.member_id OFFSET 0) m "
                       "WHERE %2f.folded LIKE (SELECT lower(?)) "
                       "AND m.online = 1 AND m.last_seen >= ? AND m.nick <> ? LIMIT ?")
            .arg(kHitColumns, where));
    const Finished done{query};
    int at = 0;
    for (const QString& part : plan.indexed)
        query.bindValue(at++, likePattern(pgIndexed(part)));
    query.bindValue(at++, likePattern(text));
    query.bindValue(at++, onlineSince);
    query.bindValue(at++, nonNull(searcher));
    query.bindValue(at++, limit);
    return readHits(query);
}

QList<ServiceStore::Hit> ServiceStore::readHits(QSqlQuery& query) {
    run(query);
    QList<Hit> hits;
    while (query.next()) {
        Hit hit;
        hit.nombre = query.value(0).toString();
        hit.tamanio = query.value(1).toLongLong();
        hit.usuario = query.value(2).toString();
        hit.ip = query.value(3).toString();
        hit.puerto = query.value(4).toInt();
        hit.conexiones = query.value(5).toLongLong();
        hit.titulo = query.value(6).toString();
        hit.autor = query.value(7).toString();
        hit.tipo = query.value(8).toString();
        hits.append(hit);
    }
    return hits;
}
