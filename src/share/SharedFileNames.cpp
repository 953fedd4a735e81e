#include "share/SharedFileNames.h"

#include "common/Cp1252.h"

#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<QByteArray> componentToCp1252(QByteArrayView component) {
    if (isAscii(component))
        return component.toByteArray();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(component);
    if (utf8.hasError())
        return component.toByteArray();
    // Decomposed accents (names copied from some systems) are written as the composed letter.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray bytes = toCp1252(composed);
    if (fromCp1252(bytes) != composed)
        return std::nullopt;
    return bytes;
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// The entry of folder whose shared name is name, for the rare name that is neither its UTF-8 form nor its
// own bytes on disk (a decomposed accent); empty when there is none.
QByteArray entryNamed(const QByteArray& folder, QByteArrayView name) {
    QByteArray found;
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (dir == nullptr)
        return found;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArrayView entry(e->d_name);
        const std::optional<QByteArray> shared = isAscii(entry) ? std::nullopt : componentToCp1252(entry);
        if (shared && *shared == name) {
            found = entry.toByteArray();
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::optional<QByteArray> sharedNameOf(QByteArrayView fsPath) {
    QByteArray out;
    out.reserve(fsPath.size());
    qsizetype start = 0;
    while (start <= fsPath.size()) {
        qsizetype end = fsPath.indexOf('/', start);
        if (end < 0)
            end = fsPath.size();
        const std::optional<QByteArray> part = componentToCp1252(fsPath.sliced(start, end - start));
        if (!part)
            return std::nullopt;
        out += *part;
        if (end < fsPath.size())
            out += '/';
        start = end + 1;
    }
    return out;
}

QByteArray diskPathOf(QByteArrayView sharedPath) {
    if (isAscii(sharedPath))
        return sharedPath.toByteArray();
    QByteArray out;
    out.reserve(sharedPath.size() * 2);
    qsizetype start = 0;
    while (start <= sharedPath.size()) {
        qsizetype end = sharedPath.indexOf('/', start);
        if (end < 0)
            end = sharedPath.size();
        const QByteArrayView part = sharedPath.sliced(start, end - start);
        const QByteArray utf8 = fromCp1252(part).toUtf8();
        QByteArray onDisk = utf8;
        // A component kept as its own bytes by the scan is the one that exists only in that form.
        if (utf8 != part && !exists(out + utf8)) {
            if (exists(out + part.toByteArray()))
                onDisk = part.toByteArray();
            else if (QByteArray entry = entryNamed(out, part); !entry.isEmpty())
                onDisk = entry;
        }
        out += onDisk;
        if (end < sharedPath.size())
            out += '/';
        start = end + 1;
    }
    return out;
}
