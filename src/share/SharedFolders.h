#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// DirsComp.dat: the shared folders, one full path ending with '/' per CR LF line, in the window's order.
// Paths are the file system's bytes.
QString dirsCompPath(const QString& dataFolder);
QString srdFilesPath(const QString& dataFolder);

// The folders of DirsComp.dat; ok false when the file does not exist or cannot be read.
QByteArrayList readDirsComp(const QString& path, bool* ok = nullptr);
// Writes the list atomically; throws std::runtime_error with a Spanish message.
void writeDirsComp(const QString& path, const QByteArrayList& folders);
