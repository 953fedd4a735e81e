#pragma once

#include "server/PgCluster.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <string>

// A fresh, empty store for one test: a SQLite file in a temporary folder, or a new database in one
// throwaway PostgreSQL cluster shared by the whole test program. Rows can be read back directly.
class TestStore {
public:
    ~TestStore();

    // False when PostgreSQL's server programs are missing: such a test is skipped, not failed.
    static bool available(const std::string& kind);
    // kind is "sqlite" or "postgresql"; false with the reason in error.
    bool make(const std::string& kind, QString& error);

    // The --db address for trovamesh-server.
    const QString& address() const { return address_; }
    // The SQLite file, or empty on PostgreSQL.
    const QString& file() const { return file_; }
    // A connection of the test's own to the service's tables.
    QSqlDatabase& rows();

private:
    QTemporaryDir folder_;
    QString address_, file_, pgName_, connection_;
    PgCluster* cluster_ = nullptr;
    QSqlDatabase rows_;
};
