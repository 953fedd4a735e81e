#pragma once

#include "dsp/DisplayFrame.h"

#include <QColor>
#include <QImage>
#include <array>
#include <cstdint>

class QPainter;

// The drawing state of one deck's display and the way it is painted: the background picture, then the
// layers switched on (bit 0 spectrum, bit 1 waveform, bit 2 peaks). Every paint lets the bars fall back 8
// and the peak holds 4. Lines end one pixel short of their end point and rectangles exclude their right
// and bottom edges, so the figures below are the display's own pixel grid. Window thread only.
class DisplayPainter {
public:
    static constexpr int kWidth = 251;
    static constexpr int kHeight = 93;
    static constexpr int kBarFallBack = 8;
    static constexpr int kHoldFallBack = 4;
    static constexpr int kDrawnBands = 59;
    static constexpr std::uint8_t kSpectrumLayer = 1;
    static constexpr std::uint8_t kWaveLayer = 2;
    static constexpr std::uint8_t kPeakLayer = 4;

    static QColor channelColor(int channel) { return channel == 0 ? QColor(0, 0, 255) : QColor(255, 0, 0); }
    // The panel the layers are drawn over: a dark LCD-like panel with a fine grid.
    static const QImage& background();

    // The newest values of both channels.
    void setFrame(const DisplayFrame& frame) { input_ = frame; }
    // No audio: spectra and waveforms become zero; shown bars and holds fall back on the next paints.
    void rest();

    // True when the last paint had no audio and nothing drawn in these layers is still falling: another paint
    // would draw the very same picture.
    bool atRest(std::uint8_t layers) const;

    // Paints the whole display at the painter's origin.
    void paint(QPainter& painter, std::uint8_t layers);

    const DisplayFrame& input() const { return input_; }
    std::uint8_t shownBar(int channel, int band) const { return shown_[channel][band]; }
    std::uint8_t peakHold(int channel) const { return hold_[channel]; }

private:
    void paintSpectrum(QPainter& painter, int bottom);
    void paintWave(QPainter& painter, int width) const;
    void paintPeaks(QPainter& painter);

    DisplayFrame input_;
    std::array<std::array<std::uint8_t, DisplayFrame::kSpectrumBands>, 2> shown_{};
    std::array<std::uint8_t, 2> hold_{};
};
