/*
 * Reads a song's ReplayGain track gain and peak through TagLib's property map, parses each tag's
 * first text value as a number and turns the linear peak into decibels.
 */
#include "library/ReplayGainTag.h"

#include <QFile>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cmath>

namespace {

// "-6.48 dB", "+2.1dB", "0.988553": the leading number.
std::optional<double> numberOf(const TagLib::PropertyMap& properties, const char* key) {
    const auto it = properties.find(key);
    if (it == properties.end() || it->second.isEmpty())
        return std::nullopt;
    // to8Bit(true) gives UTF-8, and the first value is used when a key holds several. Example:
    // "-6.48 dB" loses its "dB" and spaces and parses as -6.48.
    QString text = QString::fromStdString(it->second.front().to8Bit(true)).trimmed();
    if (text.endsWith(QLatin1String("db"), Qt::CaseInsensitive))
        text.chop(2);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Non-numbers and infinities give nothing rather than a value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ReplayGainTag> readReplayGain(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // false skips reading audio properties; only the tags are needed.
    TagLib::FileRef file(name.constData(), false);
    if (file.isNull())
        return std::nullopt;
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto gain = numberOf(properties, "REPLAYGAIN_TRACK_GAIN");
    // Gains beyond 60 dB either way give no result at all.
    if (!gain || std::abs(*gain) > 60.0)
        return std::nullopt;
    ReplayGainTag tag;
    tag.trackGain = *gain;
    // A peak of zero or less is skipped because its logarithm is undefined; 0.988553 gives 20 ×
    // log10 ≈ -0.10 dBTP.
    if (const auto peak = numberOf(properties, "REPLAYGAIN_TRACK_PEAK"); peak && *peak > 0.0)
        tag.trackPeak = 20.0 * std::log10(*peak);
    return tag;
}
