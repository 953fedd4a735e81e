/*
 * Sets up loopback community members for share tests. Each member gets a data folder holding a
 * sonaro.ini, an account made by posting the service's registration form with curl, and runs of
 * the share tool with SONARO_HOME set to that folder. OnlineMember owns one long-running "online"
 * process. start feeds the password on stdin and waits on the accumulated standard output,
 * waitForOutput keeps appending to that same buffer, and stop terminates the process and collects
 * what remains.
 */
#include "CommunityMembers.h"

#include <QDir>
#include <QFile>

QProcessEnvironment homeAt(const QString& data) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The whole system environment is copied so PATH and the rest still reach the tool; only
    // SONARO_HOME is set.
    env.insert(QStringLiteral("SONARO_HOME"), data);
    return env;
}

QString member(const TempFolder& folder, const QString& name, const QByteArray& ini) {
    // The path keeps its trailing slash, so the returned folder ends with a separator and the
    // tool's home is folder/name/home/.
    const QString data = folder.file(name + QStringLiteral("/home/"));
    QDir().mkpath(data);
    folder.write(name + QStringLiteral("/home/sonaro.ini"), ini);
    return data;
}

QByteArray memberIni(const char* nick, const QString& downloads, quint16 servicePort) {
    return "NombreUsuario=" + QByteArray(nick) + "\r\nDirDescargas=" + QFile::encodeName(downloads) +
           "\r\nMostrarComboTCP=si\r\nInterfazTCP=127.0.0.1\r\nAvisameTermino=si\r\nPuertoServidor=" +
           QByteArray::number(freePort()) + "\r\nServidorTrovamesh=127.0.0.1:" + QByteArray::number(servicePort) +
           "\r\n";
}

QByteArray signUp(int servicePort, const QByteArray& nick, const QByteArray& password) {
    const QByteArray body = "Nick=" + nick + "&Pass=" + password + "&Email=" + nick +
                            "%40b.mx&Nombre=&Paterno=&Materno=&IP=&Puerto=21";
    return runWhileServing(QStringLiteral("curl"),
                           {QStringLiteral("-s"), QStringLiteral("--data-binary"), QString::fromLatin1(body),
                            QStringLiteral("http://127.0.0.1:%1/bintrova/nuevo.php").arg(servicePort)})
        .out;
}

ProcessResult shareTool(const QString& data, const QStringList& args, int ms) {
    return runWhileServing(QStringLiteral(SONARO_SHARE_TOOL), args, ms, homeAt(data));
}

OnlineMember::~OnlineMember() {
    // The process is killed rather than terminated, so teardown never waits for the logout that
    // SIGTERM would start.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool OnlineMember::start(const QString& data, const QByteArray& nick, const QByteArray& password) {
    process_.setProcessEnvironment(homeAt(data));
    process_.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("online"), QStringLiteral("--password-stdin")});
    // Closing the write channel after the single line gives the tool end-of-file, so it reads
    // exactly one password.
    process_.write(password + '\n');
    process_.closeWriteChannel();
    return waitForOutput([&](const QByteArray& out) { return out.contains("En Trovamesh como " + nick); }, 60000);
}

bool OnlineMember::waitForOutput(const std::function<bool(const QByteArray&)>& done, int ms) {
    // out_ grows across calls, so done always sees everything printed since start, not only what
    // arrived since the last wait.
    return waitUntil([&] {
        out_ += process_.readAllStandardOutput();
        return done(out_);
    }, ms);
}

int OnlineMember::stop() {
    process_.terminate();
    if (!process_.waitForFinished(15000))
        return -1;
    // Output is read once more after the exit so the last lines printed before exiting also land
    // in out_. A timeout or a crash yields -1 instead of an exit code.
    out_ += process_.readAllStandardOutput();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}
