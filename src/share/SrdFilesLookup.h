#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What a peer's RETR parameter ("name;size") finds in SrdFiles.dat.
struct SharedFileMatch {
    enum class Kind { NotFound, Found, Failed };
    Kind kind = Kind::NotFound;
    QByteArray path;      // Found: the file on disk, as file-system bytes
    qint64 size = 0;      // the size the peer asked for
    QByteArray name;      // the file name asked for (Windows-1252, as SrdFiles.dat and the wire have it)
    QByteArray errorText; // Failed: why
};

// The name and the size are split at the last ';', since a name may hold one. Reads the lines of
// SrdFiles.dat from the start: a "*" line sets the folder; a file line whose whole name field equals the
// name is a candidate, and the first candidate whose file on disk has the asked size is the match. Folder
// and name are mapped back to the file on disk (SharedFileNames). The name must be a plain file name: not
// empty, not "." or "..", without '/' or NUL. When no candidate matches and one of them is gone from the
// disk, the lookup fails with "El archivo ya no existe.".
SharedFileMatch lookupSharedFile(QByteArrayView srdFiles, QByteArrayView request);
