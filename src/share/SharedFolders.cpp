/*
 * Names the two data files inside the data folder, and reads and writes DirsComp.dat, the list of
 * shared folders with one path per line.
 */
#include "share/SharedFolders.h"

#include "common/AtomicFile.h"

QString dirsCompPath(const QString& dataFolder) { return dataFolder + QStringLiteral("DirsComp.dat"); }
QString srdFilesPath(const QString& dataFolder) { return dataFolder + QStringLiteral("SrdFiles.dat"); }

QByteArrayList readDirsComp(const QString& path, bool* ok) {
    const FileContents file = readWholeFile(path);
    if (ok != nullptr)
        *ok = file.ok;
    QByteArrayList folders;
    if (!file.ok)
        return folders;
    // Splitting at LF and then dropping a trailing CR accepts both LF and CR LF files. Blank lines
    // are skipped, so an empty file gives no folders while ok stays true.
    for (QByteArray line : file.bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            folders.append(line);
    }
    return folders;
}

void writeDirsComp(const QString& path, const QByteArrayList& folders) {
    QByteArray bytes;
    for (const QByteArray& folder : folders)
        bytes += folder + "\r\n";
    writeFileAtomically(path, bytes);
}
