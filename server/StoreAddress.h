#pragma once

#include <QString>
#include <optional>

// Where the data lives, from --db: "sqlite:PATH", or "postgresql://USER:PASSWORD@HOST:PORT/DATABASE" where
// the host may also be given as "?host=/socket/folder".
struct StoreAddress {
    enum class Kind { Sqlite, Postgresql };
    Kind kind = Kind::Sqlite;
    QString path; // SQLite file
    QString host, user, password, database;
    int port = -1;

    static std::optional<StoreAddress> parse(const QString& text);
};
