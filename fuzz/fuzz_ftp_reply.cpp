// The FTP client's side: a server's control bytes cut into replies. The first byte sets the piece size.
#include "FuzzSupport.h"
#include "net/FtpReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const qsizetype piece = qsizetype(in.byte()) + 1;
    const QByteArray input = in.rest();
    FtpReplyParser parser;
    FtpReply reply;
    for (qsizetype at = 0; at < input.size() && !parser.bad(); at += piece) {
        parser.feed(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)));
        while (parser.next(reply))
            if (reply.code <= 0 || reply.code > 999)
                __builtin_trap();
    }
    return 0;
}
