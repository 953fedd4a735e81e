/*
 * Builds BIN/CUE disc images for tests. writeCdImage lays the tracks back to back in one .bin:
 * data tracks as sectors from modeOneSector, audio tracks as tone samples padded to whole blocks.
 * At the same time it composes the CUE sheet text, taking INDEX times from msf. The .cue is
 * written only after the .bin has been closed. One fixed-seed generator feeds every data sector,
 * so the same track list always gives the same bytes.
 */
#include "support/CdImages.h"

#include "support/ToneFiles.h"

#include <QFile>

#include <cmath>
#include <random>

namespace {

// One raw block is 1/75 s of audio: 44100 / 75 = 588 stereo frames of 16-bit samples, and 588 × 2
// × 2 = 2352 bytes.
constexpr int kBlockBytes = 2352;

// Bytes 0 and 11 stay zero around ten 0xFF bytes, then a BCD address and the mode byte, then 2048
// random user bytes; everything after those stays zero.
QByteArray modeOneSector(int lba, std::mt19937& rng) {
    QByteArray sector(kBlockBytes, '\0');
    for (int i = 1; i <= 10; ++i)
        sector[i] = static_cast<char>(0xFF);
    // The address counts the 150-block lead before the first track: lba 4500 gives 4650, which is
    // minute 1, second 2, block 0, stored as 0x01 0x02 0x00.
    const int address = lba + 150;
    auto bcd = [](int v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
    sector[12] = bcd(address / 75 / 60);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = 1;
    for (int i = 16; i < 16 + 2048; ++i)
        sector[i] = static_cast<char>(rng());
    return sector;
}

// Minutes, seconds and blocks, so 4650 blocks gives "01:02:00".
QString msf(int blocks) {
    return QString::asprintf("%02d:%02d:%02d", blocks / 75 / 60, blocks / 75 % 60, blocks % 75);
}

} // namespace

// Rounds to the nearest block: 2.0 s gives 150, and 1.004 s (75.3) gives 75.
int cdBlocks(double seconds) { return static_cast<int>(std::lround(seconds * 75)); }

// folder is joined to name as given, so it must end with a separator. An empty string comes back
// if either file cannot be opened.
QString writeCdImage(const QString& folder, const QString& name, const std::vector<CdImageTrack>& tracks, bool sparse,
                     const CdImageText& text) {
    QFile bin(folder + name + QStringLiteral(".bin"));
    if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QString cue;
    if (!text.title.isEmpty())
        cue += QStringLiteral("TITLE \"%1\"\n").arg(text.title);
    if (!text.performer.isEmpty())
        cue += QStringLiteral("PERFORMER \"%1\"\n").arg(text.performer);
    cue += QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
    std::mt19937 rng(11);
    // Counts blocks from the start of the .bin; each track's INDEX 01 is where the tracks before
    // it end.
    int at = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const CdImageTrack& t = tracks[i];
        const int blocks = cdBlocks(t.seconds);
        cue += QStringLiteral("  TRACK %1 %2\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(t.data ? QStringLiteral("MODE1/2352") : QStringLiteral("AUDIO"));
        if (!t.title.isEmpty())
            cue += QStringLiteral("    TITLE \"%1\"\n").arg(t.title);
        cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(at));
        if (sparse) {
            at += blocks;
            continue;
        }
        if (t.data) {
            for (int b = 0; b < blocks; ++b)
                bin.write(modeOneSector(at + b, rng));
        } else {
            const std::vector<std::int16_t> samples =
                toneSamples(44100, 2, blocks / 75.0, t.frequency, t.frequency > 0 ? 0.5 : 0.0);
            QByteArray bytes(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 2));
            // Pads the tone with zeros, or cuts it, to exactly blocks × 2352 bytes, so the next
            // track starts at the block its INDEX names.
            bytes.resize(static_cast<qsizetype>(blocks) * kBlockBytes, '\0');
            bin.write(bytes);
        }
        at += blocks;
    }
    if (sparse)
        bin.resize(static_cast<qint64>(at) * kBlockBytes);
    bin.close();
    QFile file(folder + name + QStringLiteral(".cue"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(cue.toUtf8());
    return file.fileName();
}
