#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throwaway PostgreSQL cluster in a temporary folder, reached through a socket folder of its own on a
// spare port. PostgreSQL refuses to run as root, so as root the cluster belongs to the "postgres" user and
// its commands run through runuser.
class PgCluster {
public:
    ~PgCluster();

    // The server binaries' folder, or empty when PostgreSQL is not installed.
    static QString binFolder();
    // Creates and starts the cluster; false with the reason in error.
    bool start(QString& error);
    void stop();

    // A fresh database in the cluster, as a --db address.
    QString createDatabase(const QString& name, QString& error);
    // Qt Sql connection options for reading rows in tests.
    QString socketFolder() const { return dir_->path() + QStringLiteral("/sock"); }
    int port() const { return port_; }

private:
    bool run(const QString& program, const QStringList& arguments, QString& error, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> dir_;
    QString bin_;
    int port_ = 0;
    bool running_ = false;
};
