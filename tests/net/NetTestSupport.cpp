/*
 * Helpers shared by the network tests: they make sure a Qt application object exists, poll a
 * condition while pumping the event loop, pick a loopback port, count this process's open
 * descriptors and run a child process without blocking the event loop. waitUntil is the core.
 * runWhileServing and RawControl wait through it, so servers living in this thread keep answering
 * while something else talks to them. ftpDialogue runs the Python FTP driver through
 * runWhileServing and turns its standard output into one line per step.
 */
#include "net/NetTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

// Returns early when any QCoreApplication already exists, since Qt allows only one application
// object; this makes calling it from every test's SetUp harmless.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // argc and argv are static because QApplication keeps referring to them after construction, so
    // locals would not outlive this call.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the program ends
}

// Checks pred before every wait, so a pred that already holds answers true without processing any
// events. Between checks it processes events for up to 20 ms and sleeps 1 ms, so an idle wait does
// not spin.
bool waitUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // The deadline is only looked at after pred fails, so pred always gets a last check. With
        // ms = 0 the loop still processes events until the clock passes 0 ms.
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The port is released when probe goes out of scope, so another socket may take it before the
// caller binds it. If listen fails, serverPort answers 0.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Counts the entries of /proc/self/fd, one per open descriptor on Linux. System keeps entries
// whose targets are sockets, pipes or devices in the count.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }

QString python() { return QStringLiteral("/usr/bin/python3"); }

// Waits through waitUntil instead of a blocking waitForFinished, so this thread's event loop keeps
// serving whatever the child connects to. When the child does not start within 10 s, or runs past
// ms, the answer is the default result: exitCode -1 and empty output.
ProcessResult runWhileServing(const QString& program, const QStringList& args, int ms,
                              const QProcessEnvironment& environment) {
    QProcess process;
    // An empty environment leaves QProcess inheriting this process's environment.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(10000))
        return result;
    // On timeout the child is killed and reaped for up to 5 s, and any partial output it wrote is
    // dropped.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, ms)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash reports -1, the same as a failure to start, so callers only need to test for 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString ftpDriver() { return QStringLiteral(SONARO_NET_TEST_DIR "/ftp_driver.py"); }

QStringList ftpDialogue(quint16 port, const QStringList& steps) {
    const ProcessResult r =
        runWhileServing(python(), QStringList{ftpDriver(), QStringLiteral("127.0.0.1"), QString::number(port)} + steps);
    QStringList lines = QString::fromLatin1(r.out).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A failed or timed-out driver adds a last line with its standard error, so a comparison with
    // the expected lines fails and shows why.
    if (r.exitCode != 0)
        lines.append(QStringLiteral("driver failed: ") + QString::fromLatin1(r.err));
    return lines;
}
