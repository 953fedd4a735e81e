/*
 * Turns an M3U or PLS file into a list of entry byte strings, and writes an M3U list back. The
 * file's bytes go through linesOf, which unifies line breaks and trims every line, before either
 * format's rules pick the entries; entries are kept as raw bytes, never decoded.
 */
#include "library/LeePlaylist.h"

#include "common/AtomicFile.h"
#include "common/ErrorDJ.h"
#include "common/MessageBoxes.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Trims every byte up to 32 (space and control characters) from both ends: "  a.mp3\t" gives
// "a.mp3".
QByteArray stripped(QByteArrayView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32)
        --end;
    return line.sliced(begin, end - begin).toByteArray();
}

QList<QByteArray> linesOf(QByteArray bytes) {
    // CR LF must be joined before lone CRs are turned into breaks; the other order would turn each
    // CR LF into two breaks and leave an empty line between them. "a\r\nb\rc" gives "a", "b", "c".
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the break after the last line starts no line of its own
    for (QByteArray& line : lines)
        line = stripped(line);
    return lines;
}

} // namespace

void LeePlaylist(const QString& path, QList<QByteArray>& entries, QWidget* parent) {
    const QFileInfo info(path);
    if (!info.exists())
        return;
    const QString ext = info.suffix().toUpper();
    if (ext != QStringLiteral("PLS") && ext != QStringLiteral("M3U"))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("No se puede leer el archivo %1: %2").arg(path, file.errorString()));
    const QList<QByteArray> lines = linesOf(file.readAll());

    if (ext == QStringLiteral("PLS")) {
        if (lines.isEmpty() || lines.front() != "[PLAYLIST]") {
            const MessageButton answer =
                showMessage(parent, MessageKind::Error,
                            QStringLiteral("El header del archivo es invalido. ¿Intento leerlo?"),
                            MessageButton::Yes | MessageButton::No);
            if (answer != MessageButton::Yes)
                return;
        }
        // The loop starts at 1 whether or not the header matched. Any line starting with "FILE"
        // (the match is case-sensitive) gives what follows its first '='; "FILE1=x.mp3" gives
        // "x.mp3", and a line without '=' is kept whole.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            if (!line.startsWith("FILE"))
                continue;
            const qsizetype eq = line.indexOf('=');
            entries.append(eq >= 0 ? line.mid(eq + 1) : line);
        }
        return;
    }

    // "#EXTINF:" lines are skipped only when the first line is "#EXTM3U". Other lines starting
    // with '#' are kept as entries.
    qsizetype first = 0;
    if (!lines.isEmpty() && lines.front() == "#EXTM3U")
        first = 1;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        if (first == 1 && line.startsWith("#EXTINF:"))
            continue;
        entries.append(line);
    }
}

void writeM3U(const QString& path, const QList<QByteArray>& paths) {
    // Every path, the last one included, is followed by CR LF.
    QByteArray bytes;
    for (const QByteArray& p : paths) {
        bytes += p;
        bytes += "\r\n";
    }
    writeFileAtomically(path, bytes);
}
