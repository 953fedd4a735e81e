// The ID3v1 block at the end of a song, as the playlists and the explorer read it.
#include "FuzzSupport.h"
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
    tag.LeeTag(fuzz::writeScratch(QStringLiteral("song.mp3"), input));
    return 0;
}
