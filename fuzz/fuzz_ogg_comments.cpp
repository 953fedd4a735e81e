// The Ogg Vorbis reader: identification header, comment header and the last page's granule position.
#include "FuzzSupport.h"
#include "library/TOggVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TOggVorbis ogg;
    if (ogg.Read(fuzz::writeScratch(QStringLiteral("song.ogg"), fuzz::bytes(data, size)))) {
        (void)ogg.Duration();
        (void)ogg.AverageBitRate();
        (void)ogg.IsDamaged();
        (void)TOggVorbis::channelModeName(ogg.Channels);
    }
    return 0;
}
