// The HTTP client's side: status line, headers and body of a reply, in pieces, then the connection's end.
// The first byte sets the piece size.
#include "FuzzSupport.h"
#include "net/HttpReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const qsizetype piece = qsizetype(in.byte()) * 16 + 1;
    const QByteArray input = in.rest();
    HttpReplyParser parser;
    fuzz::inPieces(
        input, piece, [&](QByteArrayView bytes) { parser.feed(bytes); },
        [&] { return !parser.bad() && !parser.done(); });
    parser.finish();
    (void)parser.header("Content-Length");
    (void)parser.header("Location");
    if (parser.done() && parser.body().size() > HttpReplyParser::kMaxBody)
        __builtin_trap();
    return 0;
}
