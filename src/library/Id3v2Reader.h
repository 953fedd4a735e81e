#pragma once

#include "library/SongTags.h"

#include <QString>
#include <optional>

// The ID3v2 tag at the start of a file (versions 2.2, 2.3 and 2.4, any text encoding), read through TagLib
// from the tag's own bytes only. None when the file has no such tag, the tag claims to reach past the file's
// end, or it holds no field. Never throws.
std::optional<SongTags> readId3v2Tag(const QString& path);

// The bytes of the ID3v2 tag at the start of an open file of fileSize bytes (header included, cut to the
// first 256 KiB with its size field made to match); empty without a sound tag that ends within the file.
QByteArray readId3v2Bytes(int fd, qint64 fileSize);
// The fields of a tag as readId3v2Bytes gives it; none when it holds no field. Never throws.
std::optional<SongTags> parseId3v2Tag(const QByteArray& bytes);
