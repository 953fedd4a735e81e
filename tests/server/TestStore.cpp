/*
 * Gives each test a fresh store. For "sqlite" it is a file path inside the object's own temporary
 * folder. Otherwise it is a new database in a PostgreSQL cluster that is started once per process,
 * on first need, and kept in a function-local static. make must run first. It sets the connection
 * name, the address, and either the file or the cluster and database name. rows() later uses these
 * to open the test's own Qt SQL connection on demand, and the destructor closes that connection
 * and unregisters its name.
 */
#include "server/TestStore.h"

#include <QSqlError>
#include <memory>

namespace {
// A failed start is remembered in startError, so every later call returns null with the same
// reason instead of trying to start the cluster again.
PgCluster* sharedCluster(QString& error) {
    static std::unique_ptr<PgCluster> cluster;
    static QString startError;
    if (!cluster && startError.isEmpty()) {
        cluster = std::make_unique<PgCluster>();
        if (!cluster->start(startError))
            cluster.reset();
    }
    error = startError;
    return cluster.get();
}
} // namespace

TestStore::~TestStore() {
    if (rows_.isValid()) {
        rows_.close();
        // The member handle is emptied before removeDatabase because Qt warns and keeps the
        // connection registered while a QSqlDatabase still refers to it.
        rows_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool TestStore::available(const std::string& kind) { return kind != "postgresql" || !PgCluster::binFolder().isEmpty(); }

bool TestStore::make(const std::string& kind, QString& error) {
    // count makes each connection name and PostgreSQL database name unique in the process. SQLite
    // calls also use up a number, so the third make of either kind gives "rows3", and on
    // PostgreSQL "store3".
    static int count = 0;
    ++count;
    connection_ = QStringLiteral("rows%1").arg(count);
    if (kind == "sqlite") {
        if (!folder_.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        file_ = folder_.filePath(QStringLiteral("trovamesh.db"));
        address_ = QStringLiteral("sqlite:") + file_;
        return true;
    }
    cluster_ = sharedCluster(error);
    if (cluster_ == nullptr)
        return false;
    pgName_ = QStringLiteral("store%1").arg(count);
    // createDatabase reports failure as an empty address, which is what make returns false on.
    address_ = cluster_->createDatabase(pgName_, error);
    return !address_.isEmpty();
}

QSqlDatabase& TestStore::rows() {
    if (!rows_.isValid()) {
        // cluster_ stays null on SQLite, and that alone picks the driver. A failed open only
        // warns, so the caller still gets the unopened handle and its later queries fail.
        if (cluster_ == nullptr) {
            rows_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            rows_.setDatabaseName(file_);
        } else {
            rows_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
            rows_.setHostName(cluster_->socketFolder());
            rows_.setPort(cluster_->port());
            rows_.setUserName(QStringLiteral("postgres"));
            rows_.setDatabaseName(pgName_);
        }
        if (!rows_.open())
            qWarning("cannot read the store: %s", qPrintable(rows_.lastError().text()));
    }
    return rows_;
}
