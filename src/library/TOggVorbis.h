#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Reads what a playlist needs from an ".ogg" file: the identification header's stream parameters, the
// comment header's texts and the last page's granule position. It reads fixed offsets and small windows
// rather than walking the page structure, and never writes.
class TOggVorbis {
public:
    // Fills the object; true when the 30 identification header bytes at offset 28 could be read, whether or
    // not they were a Vorbis header (see Valid). Never throws.
    bool Read(const QString& path);

    double Duration() const;
    std::uint16_t AverageBitRate() const;
    bool IsDamaged() const;

    // "Unknown", "Mono", "Stereo" for 0, 1, 2.
    static QString channelModeName(std::uint8_t channels);

    bool Valid = false;
    std::int32_t FileSize = 0;
    std::uint8_t Channels = 0;        // 1 or 2; 0 for anything else
    std::uint16_t SampleRate = 0;     // Hz; 0 when outside 8000..48000
    std::uint16_t NominalBitRate = 0; // kbit/s; 0 when outside 16..350
    std::int32_t Samples = 0;         // low 32 bits of the last granule position; 0 when not found
    QByteArray Title, Artist, Album, Date, Genre, Comment; // as the file holds them
    std::uint8_t Track = 0;
    QByteArray Vendor;

    // Longest entry text kept; the rest of a longer entry is skipped.
    static constexpr int kEntryBuffer = 250;

private:
    void clear();
};
