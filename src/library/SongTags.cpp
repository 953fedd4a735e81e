/*
 * Picks a file's newer tag: its ID3v2 tag first, and otherwise, for names ending in ".flac" in any
 * letter case, its Vorbis comments.
 */
#include "library/SongTags.h"

#include "library/FlacCommentReader.h"
#include "library/Id3v2Reader.h"

std::optional<SongTags> readNewerTags(const QString& path) {
    if (std::optional<SongTags> id3v2 = readId3v2Tag(path))
        return id3v2;
    if (path.endsWith(QStringLiteral(".flac"), Qt::CaseInsensitive))
        return readFlacComments(path);
    return std::nullopt;
}

std::optional<SongTags> readNewerTags(const QString& path, const QByteArray& id3v2Bytes) {
    // Uses the same order, but parses ID3v2 bytes read earlier instead of opening the file again.
    if (std::optional<SongTags> id3v2 = parseId3v2Tag(id3v2Bytes))
        return id3v2;
    if (path.endsWith(QStringLiteral(".flac"), Qt::CaseInsensitive))
        return readFlacComments(path);
    return std::nullopt;
}
