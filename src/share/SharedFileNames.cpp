#include "share/SharedFileNames.h"

#include "common/Cp1252.h"

#include <QStringDecoder>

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
    QByteArray bytes = toCp1252(text);
    if (fromCp1252(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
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
        // A component kept as its own bytes by the scan is the one that exists only in that form.
        if (utf8 != part && !exists(out + utf8) && exists(out + part.toByteArray()))
            out += part;
        else
            out += utf8;
        if (end < sharedPath.size())
            out += '/';
        start = end + 1;
    }
    return out;
}
