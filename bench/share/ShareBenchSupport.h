#pragma once

#include <QString>
#include <QStringList>

// Pieces both sharing benchmarks use.

// A free TCP port on 127.0.0.1 at the time of asking.
quint16 freePort();
// Runs a program while this thread's event loop serves; answers the wall time in seconds, or -1 when it fails.
double timedProcess(const QString& program, const QStringList& args);
// A file of size bytes of random data, readable by everyone (vsftpd serves it anonymously).
void writeBigFile(const QString& path, qint64 size);
