#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <limits>
#include <optional>

// One shared file as a member uploads it: a line of five fields separated by BEL (name, size in bytes,
// title, artist, "0"), in Windows-1252.
struct SharedFile {
    QString nombre;
    qint64 tamanio = 0;
    QString titulo;
    QString autor;
    QString tipo; // the name's extension in lower case, without the dot ("mp3", "wav", "mpeg")
};

namespace SharedFileLine {
constexpr int kMaxField = 255;

// Nothing for a bad line: not five fields, an empty or over-long name, a size that is not a decimal count,
// a field over 255 bytes, a control character or a path separator in the name.
std::optional<SharedFile> parse(const QByteArray& line);
// Every good line of an upload (lines end with CR LF, LF or CR), at most maxFiles of them.
QList<SharedFile> parseAll(const QByteArray& text, int maxFiles = std::numeric_limits<int>::max());
} // namespace SharedFileLine
