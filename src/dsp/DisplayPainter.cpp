/*
 * Paints one deck's display from the last frame given: the cached background image, then, for each
 * layer bit set, the spectrum bars, the two waveforms and the peak meters. Bars and peak holds are
 * kept in shown_ and hold_. Each one jumps up to a louder value at once and otherwise falls by a
 * fixed step on each paint. paint changes these values, and atRest reads them to tell whether
 * another paint would differ. rest zeroes the input so the values drain down over the paints that
 * follow.
 */
#include "dsp/DisplayPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

// A vertical line from y1 towards y2, without the end pixel (nothing when they are equal).
void verticalLine(QPainter& painter, int x, int y1, int y2, const QColor& color) {
    // With equal ends nothing is drawn, so a flat stretch of waveform leaves its column empty.
    if (y1 == y2)
        return;
    // Going down, the line covers y1 to y2-1; going up, it covers y2+1 to y1. From 40 to 44 fills
    // rows 40-43, and from 44 to 40 fills rows 41-44.
    const int top = y1 < y2 ? y1 : y2 + 1;
    const int bottom = y1 < y2 ? y2 - 1 : y1;
    painter.fillRect(QRect(x, top, 1, bottom - top + 1), color);
}

// Maps -128..127 to rows 4..88 around the zero line at 46. -128/3 truncates to -42, giving 4, and
// 127/3 is 42, giving 88.
int waveLevel(std::int8_t value) { return value / 3 + 46; }

QImage makeBackground() {
    const int w = DisplayPainter::kWidth;
    const int h = DisplayPainter::kHeight;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient glass(0, 0, 0, h);
    glass.setColorAt(0.0, QColor(44, 52, 46));
    glass.setColorAt(0.5, QColor(30, 36, 32));
    glass.setColorAt(1.0, QColor(20, 24, 21));
    p.fillRect(image.rect(), glass);

    // Fine grid every 6 pixels, a brighter dot where lines cross, as on a segment LCD.
    const QColor grid(52, 62, 55);
    const QColor cross(66, 78, 70);
    // Grid columns start at x=3 and rows at y=4, every 6 pixels, and stop short of the two-pixel
    // bezel.
    for (int x = 3; x < w - 2; x += 6)
        p.fillRect(QRect(x, 2, 1, h - 4), grid);
    for (int y = 4; y < h - 2; y += 6)
        p.fillRect(QRect(2, y, w - 4, 1), grid);
    for (int x = 3; x < w - 2; x += 6)
        for (int y = 4; y < h - 2; y += 6)
            p.fillRect(QRect(x, y, 1, 1), cross);

    // The waveform's zero line and the two meter lanes.
    p.fillRect(QRect(2, 46, w - 4, 1), QColor(78, 92, 82));
    const QColor lane(38, 46, 40);
    // The meter lanes are 130 wide from x=61, on rows 27-34 and 58-65, which are the rows
    // paintPeaks fills.
    p.fillRect(QRect(61, 27, 130, 8), lane);
    p.fillRect(QRect(61, 58, 130, 8), lane);
    for (int x = 61; x <= 189; x += 16) {
        p.fillRect(QRect(x, 25, 1, 2), cross);
        p.fillRect(QRect(x, 66, 1, 2), cross);
    }

    // Sunken bezel: dark above and left, light below and right.
    p.fillRect(QRect(0, 0, w, 1), QColor(10, 12, 11));
    p.fillRect(QRect(0, 0, 1, h), QColor(10, 12, 11));
    p.fillRect(QRect(1, 1, w - 2, 1), QColor(16, 19, 17));
    p.fillRect(QRect(1, 1, 1, h - 2), QColor(16, 19, 17));
    p.fillRect(QRect(0, h - 1, w, 1), QColor(120, 132, 124));
    p.fillRect(QRect(w - 1, 0, 1, h), QColor(120, 132, 124));
    p.fillRect(QRect(1, h - 2, w - 2, 1), QColor(86, 96, 90));
    p.fillRect(QRect(w - 2, 1, 1, h - 2), QColor(86, 96, 90));
    p.end();
    return image;
}

} // namespace

const QImage& DisplayPainter::background() {
    // Built once, on first use, and shared by every painter.
    static const QImage image = makeBackground();
    return image;
}

void DisplayPainter::rest() {
    for (auto& wave : input_.wave)
        wave.fill(0);
    for (auto& spectrum : input_.spectrum)
        spectrum.fill(0);
}

bool DisplayPainter::atRest(std::uint8_t layers) const {
    auto allZero = [](const auto& channels) {
        for (const auto& values : channels)
            for (auto v : values)
                if (v != 0)
                    return false;
        return true;
    };
    // Input that still carries audio means the next paint would show it.
    if (!allZero(input_.wave) || !allZero(input_.spectrum))
        return false;
    // A bar or hold below its fall-back step never changes again, because the paint subtracts only
    // when the value is at least the step.
    if (layers & kSpectrumLayer)
        for (const auto& bars : shown_)
            for (std::uint8_t bar : bars)
                if (bar >= kBarFallBack)
                    return false;
    if (layers & kPeakLayer)
        for (std::uint8_t hold : hold_)
            if (hold >= kHoldFallBack)
                return false;
    return true;
}

void DisplayPainter::paint(QPainter& painter, std::uint8_t layers) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(0, 0, background());
    if (layers & kSpectrumLayer)
        paintSpectrum(painter, kHeight);
    if (layers & kWaveLayer)
        paintWave(painter, kWidth);
    if (layers & kPeakLayer)
        paintPeaks(painter);
    painter.restore();
}

void DisplayPainter::paintSpectrum(QPainter& painter, int bottom) {
    for (int c = 0; c < 2; ++c) {
        const QColor color = channelColor(c);
        const int left = c == 0 ? 3 : 129;
        for (int i = 0; i < DisplayFrame::kSpectrumBands; ++i) {
            std::uint8_t& shown = shown_[c][i];
            const std::uint8_t value = input_.spectrum[c][i];
            // A louder value replaces the bar at once, and a quieter one lets it drop by 8. A bar
            // under 8 stays put rather than wrapping: shown 20 with input 0 goes 12, then 4, then
            // stays 4.
            if (value >= shown)
                shown = value;
            else if (shown >= kBarFallBack)
                shown = static_cast<std::uint8_t>(shown - kBarFallBack);
            // Bands from 59 upward still update their fall-back but are not drawn.
            if (i >= kDrawnBands)
                continue;
            // Byte values give heights 0-85, and band i sits at x left+2i: 3-119 for channel 0 and
            // 129-245 for channel 1. The guard stops heights under 3 from flipping the line below
            // the base row.
            const int height = shown / 3;
            if (height > 3)
                verticalLine(painter, left + 2 * i, bottom - height, bottom - 3, color);
        }
    }
}

void DisplayPainter::paintWave(QPainter& painter, int width) const {
    const auto& first = input_.wave[0];
    const auto& second = input_.wave[1];
    int previous1 = waveLevel(first[3]);
    int previous2 = previous1;
    // With width 251 this is min(249, 251), so columns 3-248 are drawn and the bezel's last pixels
    // are left alone.
    const int last = std::min(3 + (width - 5), DisplayFrame::kWaveValues);
    // Each column draws from the previous column's level towards this one, end pixel excluded, so
    // consecutive columns form a connected trace.
    for (int x = 3; x < last; ++x) {
        const int level1 = waveLevel(first[x]);
        verticalLine(painter, x, previous1, level1, channelColor(0));
        previous1 = level1;
        const int level2 = waveLevel(second[x]);
        verticalLine(painter, x, previous2, level2, channelColor(1));
        previous2 = level2;
    }
}

void DisplayPainter::paintPeaks(QPainter& painter) {
    for (int c = 0; c < 2; ++c) {
        int level = 0;
        // The level is the largest magnitude among the channel's 251 values. -128 is skipped, so
        // the level stays within 0-127.
        for (std::int8_t v : input_.wave[c])
            if (v != -128)
                level = std::max(level, std::abs(static_cast<int>(v)));
        std::uint8_t& hold = hold_[c];
        // Same rise and fall as the bars, with a step of 4.
        if (level >= hold)
            hold = static_cast<std::uint8_t>(level);
        else if (hold >= kHoldFallBack)
            hold = static_cast<std::uint8_t>(hold - kHoldFallBack);

        const int top = c == 0 ? 27 : 58;
        const QColor color = channelColor(c);
        // A lane line is drawn every 2 pixels while 2i is at most the level: level 10 lights
        // i=0..5, at x 61-71.
        for (int i = 0; i < 64 && 2 * i <= level; ++i)
            verticalLine(painter, 61 + 2 * i, top, top + 8, color);

        // The hold mark: the colours of its two columns inverted.
        painter.save();
        // XOR with white inverts the two columns at hold+61, so the mark shows on lit and unlit
        // lane alike; holds of 0-127 put it between x 61 and 189.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(QRect(hold + 61, top, 2, 8), Qt::white);
        painter.restore();
    }
}
