#include "server/ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

ServerProcess::~ServerProcess() {
    if (frozen_ && process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGCONT);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ServerProcess::start(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(logDir_.filePath(QStringLiteral("server.log")));
    process_.start(QStringLiteral(TROVAMESH_SERVER),
                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + arguments);
    if (!process_.waitForStarted(10000))
        return false;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression probe(QStringLiteral("probe on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression metrics(QStringLiteral("metrics on 127\\.0\\.0\\.1:(\\d+)"));
    const bool wantProbe = arguments.contains(QStringLiteral("--probe-port"));
    const bool wantMetrics = arguments.contains(QStringLiteral("--metrics"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const bool ended = process_.waitForFinished(50);
        const QString text = QString::fromUtf8(log());
        const auto http = listening.match(text);
        const auto ftp = probe.match(text);
        const auto page = metrics.match(text);
        if (http.hasMatch() && (!wantProbe || ftp.hasMatch()) && (!wantMetrics || page.hasMatch())) {
            port_ = http.captured(1).toInt();
            probePort_ = wantProbe ? ftp.captured(1).toInt() : 0;
            metricsPort_ = wantMetrics ? page.captured(1).toInt() : 0;
            return true;
        }
        if (ended)
            return false;
    }
    return false;
}

int ServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return process_.exitCode();
    process_.terminate();
    if (!process_.waitForFinished(10000))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void ServerProcess::kill() {
    process_.kill();
    process_.waitForFinished(10000);
}

void ServerProcess::freeze() {
    if (process_.state() != QProcess::NotRunning && ::kill(pid_t(process_.processId()), SIGSTOP) == 0)
        frozen_ = true;
}

QByteArray ServerProcess::log() {
    QFile file(logDir_.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
