#pragma once

#include "net/NetTestSupport.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// Members of a community on loopback: each has a data folder with its sonaro.ini, an account on the real
// service, and runs sonaro-share in that folder. The target that compiles this defines SONARO_SHARE_TOOL.

// The environment of a sonaro-share run whose data folder is data.
QProcessEnvironment homeAt(const QString& data);
// A member's data folder, folder/name/home/, with this sonaro.ini.
QString member(const TempFolder& folder, const QString& name, const QByteArray& ini);
// sonaro.ini of a member on the service at 127.0.0.1:servicePort, its file server on a free port.
QByteArray memberIni(const char* nick, const QString& downloads, quint16 servicePort);
// An account on the service through nuevo.php, as the registration window sends it; the service's answer.
QByteArray signUp(int servicePort, const QByteArray& nick, const QByteArray& password);
// sonaro-share with these arguments in the data folder, to its end (killed after ms).
ProcessResult shareTool(const QString& data, const QStringList& args, int ms = 120000);

// sonaro-share online in a member's data folder, the password on its standard input; what it printed so far.
class OnlineMember {
public:
    ~OnlineMember();
    // Starts it and waits until it says it is online; false when it did not get there within a minute.
    bool start(const QString& data, const QByteArray& nick, const QByteArray& password);
    // Waits until its output so far satisfies done.
    bool waitForOutput(const std::function<bool(const QByteArray&)>& done, int ms = 30000);
    // SIGTERM (the logout and DownLst.dat follow); the exit code, or -1.
    int stop();
    QByteArray output() const { return out_; }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray out_;
};
