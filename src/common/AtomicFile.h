#pragma once

#include <QByteArray>
#include <QString>

// Writes a data file whole: to a temporary file beside it, then renamed over the old one, so a crash or a
// full disk never leaves half a file. Throws std::runtime_error with a Spanish message on failure; the old
// file is then untouched. With ownerOnly the new file is readable and writable by its owner alone (mode 600)
// from its first byte, whatever the umask.
void writeFileAtomically(const QString& path, const QByteArray& contents, bool ownerOnly = false);

// Reads a whole file; an empty optional-like result (ok == false) when it cannot be read.
struct FileContents {
    bool ok = false;
    QByteArray bytes;
};
FileContents readWholeFile(const QString& path);
