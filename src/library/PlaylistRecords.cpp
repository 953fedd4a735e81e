/*
 * Reads and writes the fixed 516-byte records of the playlist files and VirtIDs.dat. Each record
 * holds the path text at offset 0, the title text at offset 256 and the seconds at offset 512.
 * Whole files go through parseRecords and recordsToBytes; appendVirtId reads the edited-title
 * file, adds one record and rewrites the file whole.
 */
#include "library/PlaylistRecords.h"

#include "common/AtomicFile.h"
#include "common/ErrorDJ.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

QByteArray readText(const char* p) {
    // The length byte is at most 255, so the text never reaches past its 256-byte slot.
    const int length = static_cast<unsigned char>(p[0]);
    return QByteArray(p + 1, length);
}

void writeText(char* p, const QByteArray& text) {
    // Longer texts are cut to 255 bytes. The slot's remaining bytes stay zero because the buffer
    // was filled with '\0' when it was made.
    const auto length = std::min<qsizetype>(text.size(), kRecordTextMax);
    p[0] = char(length);
    std::copy_n(text.constData(), length, p + 1);
}

} // namespace

QList<PlaylistRecord> parseRecords(const QByteArray& bytes) {
    QList<PlaylistRecord> records;
    // Integer division drops a partial tail: 1100 bytes give 2 records, and the last 68 bytes are
    // ignored.
    const qsizetype count = bytes.size() / kRecordSize;
    records.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char* r = bytes.constData() + i * kRecordSize;
        records.append({readText(r), readText(r + 256), qFromLittleEndian<std::int32_t>(r + 512)});
    }
    return records;
}

QByteArray recordsToBytes(const QList<PlaylistRecord>& records) {
    QByteArray bytes(records.size() * kRecordSize, '\0');
    char* r = bytes.data();
    for (const PlaylistRecord& rec : records) {
        writeText(r, rec.path);
        writeText(r + 256, rec.title);
        qToLittleEndian<std::int32_t>(rec.segs, r + 512);
        r += kRecordSize;
    }
    return bytes;
}

QList<PlaylistRecord> readRecordFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("No se puede leer el archivo %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll can fail after a successful open; the error state is checked so that a short read is
    // not parsed as a shorter list.
    if (file.error() != QFileDevice::NoError)
        raiseError(QStringLiteral("No se puede leer el archivo %1: %2").arg(path, file.errorString()));
    return parseRecords(bytes);
}

void writeRecordFile(const QString& path, const QList<PlaylistRecord>& records) {
    writeFileAtomically(path, recordsToBytes(records));
}

QString virtIdsPath(const QString& folder) { return folder + QStringLiteral("VirtIDs.dat"); }

void appendVirtId(const QString& folder, const QByteArray& fileName, const QByteArray& title) {
    const QString path = virtIdsPath(folder);
    QByteArray bytes;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            raiseError(QStringLiteral("No se puede leer el archivo %1: %2").arg(path, file.errorString()));
        bytes = file.readAll();
        // A partial record at the end would shift every later record; it is dropped.
        bytes.truncate(bytes.size() - bytes.size() % kRecordSize);
    }
    bytes += recordsToBytes({{fileName, title, 0}});
    // The whole file is rewritten atomically rather than appended to, so a failed write leaves the
    // old file as it was.
    writeFileAtomically(path, bytes);
}
