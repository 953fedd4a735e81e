// The FTP client's side: a server's control bytes cut into replies. The first byte sets the piece size.
#include "FuzzSupport.h"
#include "net/FtpReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const qsizetype piece = qsizetype(in.byte()) + 1;
    const QByteArray input = in.rest();
    FtpReplyParser parser;
    FtpReply reply;
    fuzz::inPieces(
        input, piece, [&](QByteArrayView bytes) {
            parser.feed(bytes);
            while (parser.next(reply))
                if (reply.code <= 0 || reply.code > 999)
                    __builtin_trap();
        },
        [&] { return !parser.bad(); });
    return 0;
}
