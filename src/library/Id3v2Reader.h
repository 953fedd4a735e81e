#pragma once

#include "library/SongTags.h"

#include <QString>
#include <optional>

// The ID3v2 tag at the start of a file (versions 2.2, 2.3 and 2.4, any text encoding), read through TagLib
// from the tag's own bytes only. None when the file has no such tag, the tag claims to reach past the file's
// end, or it holds no field. Never throws.
std::optional<SongTags> readId3v2Tag(const QString& path);
