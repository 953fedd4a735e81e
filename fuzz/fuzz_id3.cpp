// The ID3v1 block at the end of a song, and the ID3v2 tag at its start (or a FLAC file's comments), as the
// playlists and the explorer read them.
#include "FuzzSupport.h"
#include "library/SongTags.h"
#include "library/TID3.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    Id3Fields fields;
    parseId3Block(input, fields);
    if (input.size() >= kId3Size) {
        Id3Fields tail;
        parseId3Block(input.right(kId3Size), tail);
    }
    TID3 tag;
    const QString song = fuzz::writeScratch(QStringLiteral("song.mp3"), input);
    tag.LeeTag(song);
    readNewerTags(song);
    readNewerTags(fuzz::writeScratch(QStringLiteral("song.flac"), input));
    return 0;
}
