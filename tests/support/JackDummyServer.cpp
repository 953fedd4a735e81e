/*
 * Runs a private jackd on the dummy driver for tests. The constructor starts it under a name tied
 * to this process and polls answers() until a client connects; otherwise it stores the reason in
 * error_. The destructor stops the server.
 */
#include "support/JackDummyServer.h"

#include <QThread>
#include <jack/jack.h>
#include <unistd.h>

namespace {
void quietJack(const char*) {}
} // namespace

JackDummyServer::JackDummyServer(int periodFrames) {
    // Keeps libjack's messages, including those of failed probes, out of test output.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    const QByteArray name = "sonaro-test-" + QByteArray::number(::getpid());
    // Set in this process's environment, so every client it opens, the probe included, reaches
    // this server.
    qputenv("JACK_DEFAULT_SERVER", name);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("jackd"),
                   {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("--timeout"),
                    QStringLiteral("5000"), QStringLiteral("-n"), QString::fromLatin1(name), QStringLiteral("-d"),
                    QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"),
                    QString::number(periodFrames)});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("jackd does not start: ") + process_.errorString();
        return;
    }
    // Up to 100 tries 100 ms apart, about 10 s; a jackd that has exited ends the wait at once.
    for (int i = 0; i < 100; ++i) {
        if (answers())
            return;
        if (process_.state() != QProcess::Running) {
            error_ = QStringLiteral("jackd ended: ") + QString::fromLocal8Bit(process_.readAll());
            return;
        }
        QThread::msleep(100);
    }
    error_ = QStringLiteral("jackd does not answer after 10 s: ") + QString::fromLocal8Bit(process_.readAll());
}

JackDummyServer::~JackDummyServer() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // If jackd ignores the request for 5 s, it is killed.
    if (!process_.waitForFinished(5000))
        process_.kill();
    process_.waitForFinished(5000);
}

bool JackDummyServer::answers() {
    jack_status_t status{};
    // JackNoStartServer means a probe never launches a server of its own.
    jack_client_t* client = jack_client_open("sonaro-test-probe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    jack_client_close(client);
    return true;
}
