/*
 * Pulls stream parameters, comment texts and a sample count out of an Ogg Vorbis file by reading
 * fixed offsets and short windows. Read clears the object and checks the identification header at
 * offset 28. readComments then finds the comment header by its signature and fills a CommentTexts
 * record, which Read copies into the public fields. A backward scan of the file's end takes the
 * last page's granule position. Duration, AverageBitRate and IsDamaged work only on the fields
 * Read left, so before a successful Read they give zeros or false.
 */
#include "library/TOggVorbis.h"

#include "common/Cp1252.h"

#include <QFile>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kHeaderOffset = 28; // a first page header of 27 bytes with a one-entry segment table
// The identification header's full length; Read takes channels from byte 11, the sample rate from
// bytes 12..15 and the nominal bit rate from bytes 20..23.
constexpr int kHeaderBytes = 30;
// Backward scan: each 250-byte window starts 240 bytes before the previous one, so neighbours
// overlap by 10 bytes and an "OggS" across a step boundary is still seen whole; 50 windows reach
// about 12000 bytes back from the end.
constexpr int kWindow = 250;
constexpr int kWindowStep = 240;
constexpr int kWindowCount = 50;

// Little-endian 32-bit read; the bytes go through unsigned char so a byte above 127 does not
// sign-extend into the higher bits.
std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

bool readExactly(QFile& file, char* into, qint64 count) { return file.read(into, count) == count; }

// The comment names the reader keeps, in the order the working record holds them.
enum CommentSlot { kTitle, kArtist, kAlbum, kTrackNumber, kDate, kGenre, kComment, kSlotCount };
constexpr std::array<const char*, kSlotCount> kNames = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER",
                                                        "DATE", "GENRE", "COMMENT"};

struct CommentTexts {
    QByteArray vendor;
    std::array<QByteArray, kSlotCount> values;
};

// Sorts one "NAME=value" entry into the record. The name before the first '=' is upper-cased, so
// "title" and "Title" both match TITLE. A repeated name keeps its last value, and unknown names
// are dropped. Text with no '=' is taken as the vendor string, which is how the first entry read
// lands there.
void interpretEntry(const QByteArray& text, CommentTexts& out) {
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) {
        out.vendor = text;
        return;
    }
    const QByteArray name = cp1252ToUpper(text.left(eq));
    for (int i = 0; i < kSlotCount; ++i)
        if (name == kNames[std::size_t(i)])
            out.values[std::size_t(i)] = text.mid(eq + 1);
}

// Reads the comment header that follows the first "\x03vorbis" in the file's first 250 bytes. A file error
// ends the reading; what was read stays.
void readComments(QFile& file, CommentTexts& out) {
    if (!file.seek(0))
        return;
    const QByteArray head = file.read(kWindow);
    static const QByteArray signature("\x03vorbis", 7);
    const qsizetype at = head.indexOf(signature);
    if (at < 0 || at > kWindow - 7)
        return;
    // Positions just past the signature, where the vendor entry's four length bytes begin.
    if (!file.seek(at + 7))
        return;

    // One buffer serves every entry and is zeroed before each, so no bytes of a longer earlier
    // entry linger behind a shorter one.
    std::array<char, TOggVorbis::kEntryBuffer> buffer{};
    auto readEntry = [&]() -> bool {
        char lenBytes[4];
        if (!readExactly(file, lenBytes, 4))
            return false;
        const std::uint32_t length = le32(lenBytes);
        buffer.fill(0);
        // Example: a 400-byte entry reads 250 bytes here and seeks over the other 150.
        const qint64 kept = std::min<qint64>(length, qint64(buffer.size()));
        if (!readExactly(file, buffer.data(), kept))
            return false;
        // An entry longer than the buffer keeps its first bytes; the rest of it is skipped.
        if (qint64(length) > kept && !file.seek(file.pos() + (qint64(length) - kept)))
            return false;
        // A length running past the file's end leaves the position beyond the size after the seek;
        // the reading stops instead of taking that entry.
        if (file.pos() > file.size())
            return false;
        // An embedded zero byte ends the text early.
        const auto* end = std::find(buffer.begin(), buffer.begin() + kept, '\0');
        interpretEntry(QByteArray(buffer.data(), end - buffer.begin()), out);
        return true;
    };

    // The vendor entry comes first, then a 32-bit count of the user entries.
    if (!readEntry())
        return;
    char countBytes[4];
    if (!readExactly(file, countBytes, 4))
        return;
    const std::uint32_t count = le32(countBytes);
    // A count larger than the entries present ends at the first failed read, keeping what came
    // before.
    for (std::uint32_t i = 0; i < count; ++i)
        if (!readEntry())
            return;
}

// Reads a track number such as "03/12" as 3 by dropping the part from the slash on. Anything that
// is not a decimal number from 0 to 255 gives 0, and so does an empty value.
std::uint8_t parseTrack(const QByteArray& value) {
    QByteArray text = value.trimmed();
    // trimmed() drops white space only; the reader drops every control character as blanks.
    while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove(0, 1);
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= 32)
        text.chop(1);
    const qsizetype slash = text.indexOf('/');
    if (slash >= 0)
        text.truncate(slash);
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < 0 || n > 255)
        return 0;
    return std::uint8_t(n);
}

} // namespace

// Assigning a fresh object resets every field, so nothing of an earlier file survives a new Read.
void TOggVorbis::clear() { *this = TOggVorbis(); }

bool TOggVorbis::Read(const QString& path) {
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::array<char, kHeaderBytes> header{};
    if (!file.seek(kHeaderOffset) || !readExactly(file, header.data(), kHeaderBytes))
        return false;
    const qint64 size = file.size();

    // Not a Vorbis identification header: the read still counts as done, but Valid stays false and
    // every field keeps its default.
    if (QByteArrayView(header.data(), 7) != QByteArrayView("\x01vorbis", 7))
        return true;

    Valid = true;
    // Clamped so a file over 2 GiB holds the largest int32 value instead of wrapping.
    FileSize = std::int32_t(std::min<qint64>(size, INT32_MAX));
    const auto channels = static_cast<unsigned char>(header[11]);
    Channels = (channels == 1 || channels == 2) ? channels : 0;
    const std::uint32_t rate = le32(header.data() + 12);
    // The 32-bit rate is range-checked before narrowing, so it always fits the 16-bit field.
    SampleRate = (rate >= 8000 && rate <= 48000) ? std::uint16_t(rate) : 0;
    // Bits per second to kbit/s: 128000 gives 128.
    const auto kbps = std::int32_t(le32(header.data() + 20)) / 1000;
    NominalBitRate = (kbps >= 16 && kbps <= 350) ? std::uint16_t(kbps) : 0;

    CommentTexts texts;
    readComments(file, texts);
    Vendor = texts.vendor;
    Title = texts.values[kTitle];
    Artist = texts.values[kArtist];
    Album = texts.values[kAlbum];
    Date = texts.values[kDate];
    Genre = texts.values[kGenre];
    Comment = texts.values[kComment];
    Track = parseTrack(texts.values[kTrackNumber]);

    // The granule position of the last page: windows of 250 bytes stepping back 240 at a time from the end.
    std::array<char, kWindow> window{};
    for (int i = 1; i <= kWindowCount; ++i) {
        // Window i = 1 starts 250 bytes before the end and so ends exactly at FileSize; each next
        // window starts 240 bytes earlier. If a window would start before the file or cannot be
        // read, the scan gives up and Samples stays 0.
        const qint64 start = qint64(FileSize) - qint64(kWindowStep) * i - 10;
        if (start < 0 || !file.seek(start) || !readExactly(file, window.data(), kWindow))
            break;
        const QByteArrayView view(window.data(), kWindow);
        const qsizetype k = view.indexOf(QByteArrayView("OggS"));
        // k at most 240 keeps the four granule bytes at k+6..k+9 inside the 250-byte window.
        if (k >= 0 && k <= kWindowStep) {
            // A page header holds its granule position from byte 6 after "OggS"; only the low 32
            // bits are kept.
            Samples = std::int32_t(le32(window.data() + k + 6));
            break;
        }
    }
    return true;
}

// With a sample count from the end scan, 2,646,000 samples at 44100 Hz give 60 s. Otherwise the
// estimate uses the file size: 1,000,000 bytes at 128 kbit/s and 2 channels give 1,000,000 / 128 /
// 2 × 0.016 = 62.5 s. With neither, the result is 0.
double TOggVorbis::Duration() const {
    if (Samples > 0)
        return SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
    if (NominalBitRate > 0 && Channels > 0)
        return double(FileSize) / NominalBitRate / Channels * 0.008 * 2;
    return 0.0;
}

std::uint16_t TOggVorbis::AverageBitRate() const {
    const double d = Duration();
    if (d <= 0)
        return 0;
    // File bytes over seconds in kbit/s: 1,000,000 bytes over 62.5 s give 128; anything above
    // 65535 is capped to fit the 16-bit result.
    const double rate = std::round(double(FileSize) / d * 0.008);
    return rate > 65535.0 ? 65535 : std::uint16_t(rate);
}

bool TOggVorbis::IsDamaged() const {
    if (!Valid)
        return false;
    // Only a Vorbis header can count as damaged: no usable channel count or rate, less than a
    // tenth of a second, or a zero average rate.
    return Channels == 0 || SampleRate == 0 || Duration() < 0.1 || AverageBitRate() == 0;
}

QString TOggVorbis::channelModeName(std::uint8_t channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("Unknown");
    }
}
