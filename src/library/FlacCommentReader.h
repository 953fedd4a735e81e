#pragma once

#include "library/SongTags.h"

#include <QString>
#include <optional>

// The Vorbis comments of a FLAC file, read through TagLib without its audio properties. None when the file is
// not FLAC, has no comment block or the block holds no field. Never throws.
std::optional<SongTags> readFlacComments(const QString& path);
