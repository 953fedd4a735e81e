/*
 * Keeps song analysis results in an SQLite file, one row per path. The constructor opens the file
 * under a connection name of its own: openFile connects and ours validates or initialises the
 * schema. If that fails, setAside renames the file and its WAL side files away, and a second
 * openFile starts fresh. find reads a row, findCurrent gives only a row that matches the file's
 * present size and modification time, and store upserts this analysis's columns; when both opens
 * fail, open_ stays false and all three do nothing.
 */
#include "library/SongTable.h"

#include "common/DataFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>
#include <cstdio>

namespace {

// Marks the file as this program's table ("SNRA").
constexpr int kApplicationId = 0x534E5241;

// The columns after path; a later analysis adds its own here and older files gain them on opening.
struct Column {
    const char* name;
    const char* type;
};
constexpr Column kColumns[] = {
    {"size", "INTEGER NOT NULL"},  {"modified", "INTEGER NOT NULL"}, {"bpm", "REAL"},
    {"first_beat", "REAL"},        {"beat_period", "REAL"},           {"loudness", "REAL"},
    {"true_peak", "REAL"},
};

QString nextConnection() {
    // The counter is shared by all instances and threads, so each connection gets a distinct name
    // such as sonaro-analisis-0, then sonaro-analisis-1.
    static std::atomic<int> count{0};
    return QStringLiteral("sonaro-analisis-%1").arg(count.fetch_add(1));
}

} // namespace

QString SongTable::defaultFile() { return dataFolder() + QStringLiteral("Analisis.db"); }

SongTable::SongTable(const QString& file) : file_(file), connection_(nextConnection()) {
    open_ = openFile();
    if (!open_) {
        setAside();
        open_ = openFile();
    }
}

SongTable::~SongTable() {
    {
        // The handle lives in its own scope so it is gone before removeDatabase runs; no copy of
        // the connection may still be alive at that point.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool SongTable::openFile() {
    {
        // Clears any connection of this name left by an earlier attempt, as in the retry after
        // setAside.
        QSqlDatabase existing = QSqlDatabase::database(connection_, false);
        existing.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(file_);
    if (!db.open())
        return false;
    return ours();
}

bool SongTable::ours() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return false; // not a database at all
    const int id = q.value(0).toInt();
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
        return false;
    const int objects = q.value(0).toInt();
    // A file with no schema objects, such as a fresh or empty one, is taken whatever its id; a
    // foreign id with objects is refused.
    if (id != kApplicationId && objects > 0)
        return false; // someone else's database
    // Only a file already stamped as ours is integrity-checked; quick_check returns the single
    // text "ok" when the file is sound.
    if (id == kApplicationId && (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
                                 q.value(0).toString() != QLatin1String("ok")))
        return false;
    // A failure to switch to WAL refuses the file, while the next two settings are best effort and
    // their results go unchecked.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return false;
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // busy_timeout makes SQLite wait up to 5000 ms on a lock held by another connection instead of
    // failing at once.
    q.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    if (id != kApplicationId) {
        // A newly claimed file is stamped so that later opens recognise it as ours.
        if (!q.exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId)))
            return false;
    }
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS songs (path TEXT PRIMARY KEY NOT NULL, "
                               "size INTEGER NOT NULL, modified INTEGER NOT NULL)")))
        return false;
    const QSqlRecord has = db.record(QStringLiteral("songs"));
    // Adds each listed column the table lacks, so an older file gains the newer analyses' columns.
    for (const Column& c : kColumns) {
        if (has.indexOf(QLatin1String(c.name)) >= 0)
            continue;
        QString type = QLatin1String(c.type);
        // SQLite refuses to add a NOT NULL column without a default, so size and modified get
        // DEFAULT 0; the REAL columns arrive as NULL on old rows.
        if (type.contains(QLatin1String("NOT NULL")))
            type += QStringLiteral(" DEFAULT 0");
        if (!q.exec(QStringLiteral("ALTER TABLE songs ADD COLUMN %1 %2").arg(QLatin1String(c.name), type)))
            return false;
    }
    return true;
}

void SongTable::setAside() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    // The aside name is the file name plus ".apartado-" and the local time to the second.
    const QString aside = file_ + QStringLiteral(".apartado-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Any earlier file of that exact name is removed so the rename can go through.
    QFile::remove(aside);
    const bool moved = QFile::rename(file_, aside);
    // The -wal and -shm files follow the main file when it moved; otherwise they are deleted so
    // they are not paired with the new database file.
    for (const char* part : {"-wal", "-shm"}) {
        const QString extra = file_ + QLatin1String(part);
        if (moved && QFile::exists(extra))
            QFile::rename(extra, aside + QLatin1String(part));
        else
            QFile::remove(extra);
    }
    const QString text = moved ? QStringLiteral("sonaro: %1 está dañado o no es de Sonaro; se apartó como %2 y se "
                                                "creó uno nuevo\n")
                                     .arg(file_, aside)
                               : QStringLiteral("sonaro: %1 está dañado o no es de Sonaro y no se pudo apartar\n")
                                     .arg(file_);
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

std::optional<SongRow> SongTable::find(const QString& path) {
    if (!open_)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT size, modified, bpm, first_beat, beat_period, loudness, true_peak FROM songs "
                             "WHERE path = ?"));
    q.addBindValue(path);
    if (!q.exec() || !q.next())
        return std::nullopt;
    SongRow row;
    row.path = path;
    row.size = q.value(0).toLongLong();
    row.modified = q.value(1).toLongLong();
    // A NULL bpm reads as 0, the same value as an analysis with no clear beat, matching what store
    // writes.
    row.bpm = q.value(2).isNull() ? 0.0 : q.value(2).toDouble();
    row.firstBeat = q.value(3).toDouble();
    row.beatPeriod = q.value(4).toDouble();
    // measured is true only when both loudness and true_peak hold values; rows written before
    // those columns existed have NULL there.
    row.measured = !q.value(5).isNull() && !q.value(6).isNull();
    row.loudness = q.value(5).toDouble();
    row.truePeak = q.value(6).toDouble();
    return row;
}

std::optional<SongRow> SongTable::findCurrent(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a directory gives nothing, without querying the table.
    if (!info.isFile())
        return std::nullopt;
    auto row = find(path);
    // Both the size and the modification time in milliseconds must match the file as it is now; a
    // change to either hides the row.
    if (row && row->size == info.size() && row->modified == info.lastModified().toMSecsSinceEpoch())
        return row;
    return std::nullopt;
}

void SongTable::store(const SongRow& row) {
    if (!open_)
        return;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Only this analysis's columns change; what later analyses keep in the row stays.
    q.prepare(QStringLiteral("INSERT INTO songs (path, size, modified, bpm, first_beat, beat_period, loudness, "
                             "true_peak) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET "
                             "size = excluded.size, modified = excluded.modified, bpm = excluded.bpm, "
                             "first_beat = excluded.first_beat, beat_period = excluded.beat_period, "
                             "loudness = excluded.loudness, true_peak = excluded.true_peak"));
    q.addBindValue(row.path);
    q.addBindValue(row.size);
    q.addBindValue(row.modified);
    // A bpm of 0 or less is stored as NULL, which find reads back as 0.
    q.addBindValue(row.bpm > 0.0 ? QVariant(row.bpm) : QVariant(QMetaType(QMetaType::Double)));
    q.addBindValue(row.firstBeat);
    q.addBindValue(row.beatPeriod);
    // A null QVariant of type double binds as SQL NULL, so unmeasured loudness stays unknown
    // rather than becoming 0.
    const QVariant unknown{QMetaType(QMetaType::Double)};
    q.addBindValue(row.measured ? QVariant(row.loudness) : unknown);
    q.addBindValue(row.measured ? QVariant(row.truePeak) : unknown);
    q.exec();
}
