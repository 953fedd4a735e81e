#pragma once

#include "share/DownloadEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// DownLst.dat, the download list kept between runs: Windows-1252, CR LF, a header line and one comma-text line
// per download entry (ID, nombre, pctaje, sizekb, estado, user, ip, puerto, size, titulo, autor, tipo, ips).
namespace DownloadListFile {

constexpr const char* kHeader = "TERVALIS_UNIDATA:DLIST 2.65";
constexpr const char* kFileName = "DownLst.dat";

QByteArray line(const DownloadEntry& entry);
// The whole file for these entries; uploads are left out.
QByteArray text(const QList<DownloadEntry>& entries);
// The entries of a file's contents, their states empty unless stopped for good (DownloadState::stopped);
// nothing when the header is not exactly ours. IDs stay as the file holds them; an ID that is not a number
// 0–65535, or one already taken, gets the smallest free one.
QList<DownloadEntry> parse(const QByteArray& contents);

// Writes the file whole, atomically; throws std::runtime_error with the reason.
void save(const QString& path, const QList<DownloadEntry>& entries);
// The entries of the file, or nothing when it is missing or not ours.
QList<DownloadEntry> load(const QString& path);

} // namespace DownloadListFile
