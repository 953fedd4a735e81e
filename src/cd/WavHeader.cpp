/*
 * Builds the fixed 44-byte header, writing its fields little-endian through put16 and put32.
 */
#include "cd/WavHeader.h"

namespace {

void put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

} // namespace

QByteArray wavHeader(std::uint32_t dataBytes) {
    QByteArray h;
    h.reserve(kWavHeaderSize);
    h.append("RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    put32(h, dataBytes + 36);
    h.append("WAVE");
    h.append("fmt ");
    put32(h, 16);
    put16(h, 1);
    put16(h, 2);
    put32(h, 44100);
    // Bytes per second: 44100 frames × 4 bytes, with block align 4 from 2 channels × 16 bits.
    put32(h, 176400);
    put16(h, 4);
    put16(h, 16);
    h.append("data");
    put32(h, dataBytes);
    return h;
}

bool WriteWavHeader(std::FILE* stream, std::uint32_t dataBytes) {
    const QByteArray h = wavHeader(dataBytes);
    return std::fwrite(h.constData(), 1, static_cast<std::size_t>(h.size()), stream) == static_cast<std::size_t>(h.size());
}
