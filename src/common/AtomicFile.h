#pragma once

#include <QByteArray>
#include <QString>

// Writes a data file whole: to a temporary file beside it, flushed to the disk, then renamed over the old one
// (and the folder flushed), so a crash or a full disk never leaves half a file. Throws std::runtime_error with
// a Spanish message on failure; the old file is then untouched. With ownerOnly the new file is readable and
// writable by its owner alone (mode 600) from its first byte, whatever the umask; otherwise it keeps the old
// file's mode. A link is followed: the file it names is replaced and the link stays.
void writeFileAtomically(const QString& path, const QByteArray& contents, bool ownerOnly = false);

// Reads a whole file; an empty optional-like result (ok == false) when it cannot be read.
struct FileContents {
    bool ok = false;
    QByteArray bytes;
};
FileContents readWholeFile(const QString& path);

// Output written over a long time (a WAV or MP3 file) is written under this name beside its final one and
// moved into place when finished, so a crash never leaves a cut-short file under the final name.
QString unfinishedPath(const QString& path);
// Renames a finished file over path and flushes the folder; false with errno set when the rename fails.
bool moveIntoPlace(const QString& finished, const QString& path);
