#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// Reads the entries of an M3U or PLS file (by its extension, in any letter case) into entries, as written.
// A missing file adds nothing. A PLS file whose first line is not "[PLAYLIST]" asks whether to read it anyway
// (parent is the box's parent). Read errors of an existing file throw std::runtime_error.
void LeePlaylist(const QString& path, QList<QByteArray>& entries, QWidget* parent = nullptr);

// Writes an M3U list: one path per line, CR LF ends, no header. Atomic; throws on failure.
void writeM3U(const QString& path, const QList<QByteArray>& paths);
