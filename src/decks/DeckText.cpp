/*
 * Formats the texts shown on the deck displays using zero-padded printf patterns and Qt number
 * formatting. It also computes the automatic crossfade's volume from the seconds left.
 */
#include "decks/DeckText.h"

#include <cmath>

namespace DeckText {

QString duration(int seconds) {
    return QString::asprintf("%.2d:%.2d:%.2d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

QString timecode(int hours, int minutes, int seconds, int fractions) {
    return QString::asprintf("%.2d:%.2d:%.2d:%.2d", hours, minutes, seconds, fractions);
}

QString pitch(int value) { return QString::number(value) + QLatin1Char('f'); }

} // namespace DeckText

int autoMixVolume(int remaining, int lapso) {
    // Example: 10 seconds left with a lapso of 20 gives 50; 5 left with a lapso of 40 gives 12.5,
    // which rounds to 12.
    const double exact = double(remaining * 100) / double(lapso);
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(exact));
}

QString DeckText::tempo(double bpm) { return QString::number(bpm, 'f', 1) + QStringLiteral(" BPM"); }

QString DeckText::gain(double decibels) {
    // Rounding to tenths first makes a gain such as -0.04 become -0.0, which equals 0.0 and so
    // prints as plain "0.0 dB" with no sign.
    const double tenths = std::round(decibels * 10.0) / 10.0;
    if (tenths == 0.0)
        return QStringLiteral("0.0 dB");
    return QString::asprintf("%+.1f dB", tenths);
}
