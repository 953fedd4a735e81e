#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable failures for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Network test helpers: loopback only, ports the system picks.

// Makes sure a QApplication exists (widgets may be shown offscreen); it lives until the program ends.
void ensureApplication();

// Runs the event loop until pred holds or ms pass; answers pred().
bool waitUntil(const std::function<bool()>& pred, int ms = 10000);

// A free TCP port on 127.0.0.1 at the time of asking.
quint16 freePort();

// How many file descriptors this process holds.
int openDescriptors();

// Debian's Python, which has ftplib and pyftpdlib.
QString python();

// Runs a program while this thread's event loop keeps serving; answers its standard output, or an empty
// text and a failed check when it does not end in time or exits with an error. An empty environment is
// this process's own.
struct ProcessResult {
    int exitCode = -1;
    QByteArray out, err;
};
ProcessResult runWhileServing(const QString& program, const QStringList& args, int ms = 60000,
                              const QProcessEnvironment& environment = {});

// The FTP driver script beside the tests: a list of steps against host and port, one answer line per step.
QString ftpDriver();
QStringList ftpDialogue(quint16 port, const QStringList& steps);
