// The FTP server's control connection: bytes cut into lines, lines into commands, PORT arguments. The first
// byte sets how the bytes arrive (in pieces of 1..256).
#include "FuzzSupport.h"
#include "net/FtpCommandLine.h"
#include "net/FtpPortArgument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const qsizetype piece = qsizetype(in.byte()) + 1;
    const QByteArray input = in.rest();
    FtpLineSplitter lines;
    QByteArray line;
    fuzz::inPieces(
        input, piece, [&](QByteArrayView bytes) {
            lines.feed(bytes);
            while (lines.next(line)) {
                if (line.size() > FtpLineSplitter::kMaxLine)
                    __builtin_trap();
                const FtpCommand command = parseFtpCommand(line);
                QHostAddress host;
                quint16 port = 0;
                if (parseFtpPortArgument(command.parameter, host, port))
                    (void)ftpPortTargetAllowed(host, port, QHostAddress(QHostAddress::LocalHost));
            }
        },
        [] { return true; });
    return 0;
}
