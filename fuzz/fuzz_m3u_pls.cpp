// M3U and PLS playlists as the playlist window loads them. The first byte picks the kind.
#include "FuzzSupport.h"
#include "common/MessageBoxes.h"
#include "library/LeePlaylist.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A PLS list without its header asks whether to read it anyway: answer yes, headless.
    setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Yes; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const QString name = (in.byte() & 1) != 0 ? QStringLiteral("list.pls") : QStringLiteral("list.M3U");
    QList<QByteArray> entries;
    LeePlaylist(fuzz::writeScratch(name, in.rest()), entries);
    return 0;
}
