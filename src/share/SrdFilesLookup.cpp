/*
 * Resolves a peer's "name;size" request against the text of SrdFiles.dat and answers Found, Failed
 * or NotFound. It parses and checks the request first. Then it walks the lines, taking the current
 * folder from each "*" line, maps each line whose name matches back to a disk path through
 * diskPathOf, and checks that path with stat.
 */
#include "share/SrdFilesLookup.h"

#include "share/SharedFileNames.h"

#include <sys/stat.h>

namespace {

SharedFileMatch failed(const char* text) {
    SharedFileMatch m;
    m.kind = SharedFileMatch::Kind::Failed;
    m.errorText = text;
    return m;
}

bool plainName(QByteArrayView name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

} // namespace

SharedFileMatch lookupSharedFile(QByteArrayView srdFiles, QByteArrayView request) {
    // A name may hold ';' itself; the size follows the last one.
    const qsizetype semi = request.lastIndexOf(';');
    if (semi < 0)
        return failed("Falta el tama\xf1" "o del archivo."); // Windows-1252, as every text on the wire
    const QByteArrayView name = request.first(semi);
    // Only the first 30 bytes after the ';' are read as the size text; anything after them is not
    // looked at.
    const QByteArrayView sizeText = request.sliced(semi + 1).first(std::min<qsizetype>(30, request.size() - semi - 1));
    bool ok = !sizeText.isEmpty();
    // Every byte must be a digit, so a sign, a blank or an empty size is refused before toLongLong
    // runs. toLongLong then refuses a value beyond qint64.
    for (char c : sizeText)
        ok = ok && c >= '0' && c <= '9';
    const qint64 expected = ok ? sizeText.toLongLong(&ok) : 0;
    if (!ok)
        return failed("Tama\xf1" "o de archivo invalido.");
    if (!plainName(name))
        return failed("Nombre de archivo invalido.");

    QByteArrayView folder;
    bool goneCandidate = false;
    qsizetype start = 0;
    while (start < srdFiles.size()) {
        qsizetype end = srdFiles.indexOf('\n', start);
        if (end < 0)
            end = srdFiles.size();
        QByteArrayView line = srdFiles.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith('*')) {
            folder = line.sliced(1);
            continue;
        }
        const qsizetype bel = line.indexOf('\x07');
        // A file line without BEL is skipped, and so is one that comes before any "*" line, since
        // it has no folder.
        if (bel < 0 || line.first(bel) != name || folder.isEmpty())
            continue;
        const QByteArray path = diskPathOf(folder.toByteArray() + name.toByteArray());
        struct stat info {};
        // A copy deleted since the scan does not hide a later copy of the same name and size.
        if (::stat(path.constData(), &info) != 0) {
            goneCandidate = true;
            continue;
        }
        // A candidate with the right name but a different size, or one that is not a regular file,
        // is passed over for the next line.
        if (S_ISREG(info.st_mode) && info.st_size == expected) {
            SharedFileMatch m;
            m.kind = SharedFileMatch::Kind::Found;
            m.path = path;
            m.size = expected;
            m.name = name.toByteArray();
            return m;
        }
    }
    if (goneCandidate)
        return failed("El archivo ya no existe.");
    // With no candidate at all, the answer is NotFound, the default kind.
    return {};
}
