#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A trovamesh-server run on loopback with system-picked ports, for the length of a test.
class ServerProcess {
public:
    ~ServerProcess();

    // Starts the server with --listen 127.0.0.1:0 and the given arguments; false when it did not come up.
    bool start(const QStringList& arguments);
    // SIGTERM, then the exit code (-1 when it did not end within 10 s).
    int stop();
    // SIGKILL: the service is gone at once, its connections reset.
    void kill();
    // SIGSTOP: connections are still accepted by the system but nothing answers; resumed by the destructor.
    void freeze();

    int port() const { return port_; }
    int probePort() const { return probePort_; }
    int metricsPort() const { return metricsPort_; }
    // Everything the server logged so far.
    QByteArray log();

private:
    QProcess process_;
    // The log goes to a file: a pipe nobody drains would fill up and stall the server.
    QTemporaryDir logDir_;
    int port_ = 0, probePort_ = 0, metricsPort_ = 0;
    bool frozen_ = false;
};
