// SrdFiles.dat as the file server reads it for a RETR: the first line is the peer's "name;size", the rest the
// file's lines.
#include "FuzzSupport.h"
#include "share/SrdFilesLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const QByteArray request = in.line();
    const QByteArray srdFiles = in.rest();
    const SharedFileMatch match = lookupSharedFile(srdFiles, request);
    if (match.kind == SharedFileMatch::Kind::Found && (match.name.contains('/') || match.name.isEmpty()))
        __builtin_trap(); // a peer never reaches outside the shared folders
    return 0;
}
