#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdio>

// The 44-byte header of the rip's scratch WAV: 44.1 kHz, 16-bit stereo PCM, little-endian sizes.
constexpr int kWavHeaderSize = 44;

QByteArray wavHeader(std::uint32_t dataBytes);
// WriteWavHeader: the header at the stream's current position; false when it could not be written.
bool WriteWavHeader(std::FILE* stream, std::uint32_t dataBytes);
