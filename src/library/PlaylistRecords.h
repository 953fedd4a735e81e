#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// One record of PList1.dat, PList2.dat and VirtIDs.dat: 516 bytes, two texts of a length byte and 255 bytes,
// then a 32-bit little-endian count of seconds.
struct PlaylistRecord {
    QByteArray path;  // file-system bytes (a bare file name in VirtIDs.dat)
    QByteArray title; // Windows-1252, or UTF-8 where the text does not fit it (decodeTitle)
    std::int32_t segs = 0;
};

constexpr int kRecordSize = 516;
constexpr int kRecordTextMax = 255;

// Every whole record of the bytes; a trailing partial record is ignored.
QList<PlaylistRecord> parseRecords(const QByteArray& bytes);
// Texts longer than 255 bytes are cut; bytes past a text's length are written as zero.
QByteArray recordsToBytes(const QList<PlaylistRecord>& records);

// A missing file gives no records; a file that exists but cannot be read throws std::runtime_error.
QList<PlaylistRecord> readRecordFile(const QString& path);
// Writes the whole file atomically; throws std::runtime_error on failure.
void writeRecordFile(const QString& path, const QList<PlaylistRecord>& records);

// The edited-title file in a data folder (ending in '/'), and adding one edit to it.
QString virtIdsPath(const QString& folder);
void appendVirtId(const QString& folder, const QByteArray& fileName, const QByteArray& title);
