// The decks' input: a song file opened by the engine's source (libmpg123 or libsndfile, chosen by its first
// bytes), decoded, moved about and decoded again.
#include "FuzzSupport.h"
#include "engine/AudioSource.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeScratch(QStringLiteral("song"), fuzz::bytes(data, size));
    int code = 0;
    std::string text;
    const std::unique_ptr<AudioSource> source = AudioSource::open(path.toStdString(), code, text);
    if (!source)
        return 0;
    std::vector<std::int16_t> frames(2 * 4096);
    std::size_t total = 0;
    // Enough to reach every frame of a small input; a bound so a stream that never ends cannot hang.
    for (int i = 0; i < 64; ++i) {
        const std::size_t got = source->read(frames.data(), 4096);
        if (got == 0)
            break;
        if (got > 4096)
            __builtin_trap();
        total += got;
    }
    const std::int64_t length = source->lengthFrames();
    // Years of sound from a few kilobytes: a length the engine's position arithmetic would overflow on.
    if (length < 0 || length >= std::int64_t(1) << 40)
        __builtin_trap();
    (void)source->seek(length / 2);
    (void)source->read(frames.data(), 4096);
    (void)source->seek(length + 1000);
    (void)source->read(frames.data(), 4096);
    (void)source->seek(0);
    (void)source->read(frames.data(), 1);
    (void)total;
    return 0;
}
