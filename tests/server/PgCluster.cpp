#include "server/PgCluster.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <unistd.h>

namespace {
bool asRoot() { return ::geteuid() == 0; }

int sparePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

PgCluster::~PgCluster() { stop(); }

QString PgCluster::binFolder() {
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

bool PgCluster::run(const QString& program, const QStringList& arguments, QString& error, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir_->path());
    if (asRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), bin_ + '/' + program} +
                                                     arguments);
    else
        process.start(bin_ + '/' + program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool PgCluster::start(QString& error) {
    bin_ = binFolder();
    if (bin_.isEmpty()) {
        error = QStringLiteral("PostgreSQL is not installed");
        return false;
    }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/trovamesh-pg-XXXXXX"));
    if (!dir_->isValid() || !QDir(dir_->path()).mkdir(QStringLiteral("sock"))) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    if (asRoot()) {
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir_->path()});
        if (!chown.waitForFinished(10000) || chown.exitCode() != 0) {
            error = QStringLiteral("cannot hand the folder to the postgres user");
            return false;
        }
    }
    const QString data = dir_->path() + QStringLiteral("/data");
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
             error))
        return false;
    port_ = sparePort();
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses= -c fsync=off").arg(port_).arg(socketFolder());
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
              dir_->path() + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("start")},
             error))
        return false;
    running_ = true;
    return true;
}

void PgCluster::stop() {
    if (!running_)
        return;
    running_ = false;
    QString ignored;
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), dir_->path() + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
         QStringLiteral("-w"), QStringLiteral("stop")},
        ignored);
}

QString PgCluster::createDatabase(const QString& name, QString& error) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg-admin"));
        db.setHostName(socketFolder());
        db.setPort(port_);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("CREATE DATABASE ") + name)) // a name of the test's own, no input
                error = query.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pg-admin"));
    if (!error.isEmpty())
        return {};
    return QStringLiteral("postgresql://postgres@localhost:%1/%2?host=%3").arg(port_).arg(name, socketFolder());
}
