/*
 * Tests DisplayPainter by painting into a black kWidth × kHeight image and reading the pixels
 * back, and tests DisplayHandOver by passing frames between a writer and a reader. The painter
 * tests cover spectrum bars that hold and then fall, the layer byte choosing what is drawn, a
 * waveform drawn as a connected trace, and peak meters with a hold mark that decays after rest().
 * The hand-over test checks that take returns only the newest published frame, once, and never a
 * frame torn by a concurrent writer.
 */
#include "dsp/DisplayHandOver.h"
#include "dsp/DisplayPainter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>

namespace {

// Every test here reads blue where the painter draws channel 0 and red where it draws channel 1.
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

QImage paintOnce(DisplayPainter& display, std::uint8_t layers) {
    QImage image(DisplayPainter::kWidth, DisplayPainter::kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    display.paint(p, layers);
    return image;
}

// The rows of column x painted in color, as a text "first-last" (or "" when none); one run expected.
std::string run(const QImage& image, int x, QRgb color) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == color) {
            if (first < 0)
                first = y;
            last = y;
        }
    // For example, blue at rows 83 to 89 of a column gives "83-89"; whether rows in between hold
    // another color is not checked.
    return first < 0 ? std::string() : std::to_string(first) + "-" + std::to_string(last);
}

// QRect's right and bottom are inclusive, so every pixel of area is counted.
int countColor(const QImage& image, QRgb color, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == color;
    return n;
}

// Sets every spectrum value of both channels to value, while wave keeps its default contents.
DisplayFrame spectrumFrame(std::uint8_t value) {
    DisplayFrame f;
    for (auto& s : f.spectrum)
        s.fill(value);
    return f;
}

// Bars of channel 0 start at column 3 and those of channel 1 at column 129, each one column wide
// and two columns apart.
TEST(DisplayPainter, BarsStandAndFallBackEightPerPaint) {
    DisplayPainter display;
    display.setFrame(spectrumFrame(30));
    for (int i = 0; i < 3; ++i) {
        const QImage image = paintOnce(display, DisplayPainter::kSpectrumLayer);
        // Painting the same frame again keeps the shown bar at 30 each time.
        EXPECT_EQ(display.shownBar(0, 0), 30);
        // Height 30 / 3 = 10: from 93 - 10 up to the line 3 above the bottom.
        EXPECT_EQ(run(image, 3, kBlue), "83-89");
        EXPECT_EQ(run(image, 3 + 2 * 58, kBlue), "83-89");
        EXPECT_EQ(run(image, 129, kRed), "83-89");
        // Column 4 lies between two bars and stays clear.
        EXPECT_EQ(run(image, 4, kBlue), "");
    }
    display.setFrame(spectrumFrame(0));
    const struct {
        int shown;
        const char* rows;
    } steps[] = {{22, "86-89"}, {14, "89-89"}, {6, ""}, {6, ""}};
    for (const auto& step : steps) {
        const QImage image = paintOnce(display, DisplayPainter::kSpectrumLayer);
        EXPECT_EQ(display.shownBar(0, 10), step.shown);
        EXPECT_EQ(display.shownBar(1, 63), step.shown);
        EXPECT_EQ(run(image, 3 + 2 * 10, kBlue), step.rows);
        EXPECT_EQ(run(image, 129 + 2 * 10, kRed), step.rows);
    }
}

// Layer byte 6 leaves the bar area empty but draws the wave trace and the first meter. Byte 0
// leaves the background untouched, and byte 1 draws the bars.
TEST(DisplayPainter, LayerByteChoosesWhatIsDrawn) {
    DisplayFrame frame = spectrumFrame(90);
    for (int x = 0; x < DisplayFrame::kWaveValues; ++x) {
        // Channel 0 ramps up from 0 to 57 in steps of 3, restarting every 20 columns; channel 1
        // does the same downwards.
        frame.wave[0][x] = static_cast<std::int8_t>((x % 20) * 3);
        frame.wave[1][x] = static_cast<std::int8_t>(-(x % 20) * 3);
    }
    const QRect bars(0, 70, DisplayPainter::kWidth, 23);
    const QRect meter1(61, 27, 130, 8);
    {
        DisplayPainter display;
        display.setFrame(frame);
        const QImage image = paintOnce(display, 6);
        EXPECT_EQ(countColor(image, kBlue, bars) + countColor(image, kRed, bars), 0);
        EXPECT_GT(countColor(image, kBlue, QRect(3, 0, 50, 93)), 0); // the trace left of the meters
        EXPECT_GT(countColor(image, kBlue, meter1), 0);
    }
    {
        DisplayPainter display;
        display.setFrame(frame);
        EXPECT_EQ(paintOnce(display, 0), DisplayPainter::background());
        EXPECT_GT(countColor(paintOnce(display, 1), kBlue, bars), 0);
    }
}

// The rest level is row 46, and a value of ±60 moves the trace by 20 rows. Each column draws from
// the previous level to just before the new one. So the spike at column 10 fills 46-65, and column
// 11 comes back down over 47-66.
TEST(DisplayPainter, WaveformIsAConnectedTrace) {
    DisplayPainter display;
    DisplayFrame frame;
    frame.wave[0][10] = 60; // level 66
    frame.wave[1][20] = -60; // level 26
    display.setFrame(frame);
    const QImage image = paintOnce(display, DisplayPainter::kWaveLayer);
    EXPECT_EQ(run(image, 10, kBlue), "46-65"); // up to the new level, not including it
    EXPECT_EQ(run(image, 11, kBlue), "47-66"); // and back
    EXPECT_EQ(run(image, 20, kRed), "27-46");
    EXPECT_EQ(run(image, 21, kRed), "26-45");
    EXPECT_EQ(run(image, 15, kBlue), ""); // a flat trace draws nothing over the previous column
}

// Full scale on both channels lights all 64 meter lines at the odd columns 61 to 187, blue over
// rows 27-34 and red over 58-65. The even columns between them stay as background.
TEST(DisplayPainter, FullScaleGivesSixtyFourLinesAndTheHoldMark) {
    DisplayPainter display;
    DisplayFrame frame;
    frame.wave[0].fill(127);
    frame.wave[1].fill(-127);
    display.setFrame(frame);
    const QImage image = paintOnce(display, DisplayPainter::kPeakLayer);
    const QImage& back = DisplayPainter::background();
    int lines = 0;
    for (int x = 61; x <= 187; x += 2) {
        lines += run(image, x, kBlue) == "27-34";
        EXPECT_EQ(run(image, x, kRed), "58-65") << x;
        if (x < 187) {
            EXPECT_EQ(image.pixel(x + 1, 30), back.pixel(x + 1, 30)) << x;
        }
    }
    EXPECT_EQ(lines, 64);
    EXPECT_EQ(display.peakHold(0), 127);
    // The hold mark inverts the background's RGB over columns 188 and 189 across both meters'
    // rows, and leaves column 190 and rows 26 and 35 unchanged.
    for (int y : {27, 30, 34, 58, 65}) {
        for (int x : {188, 189})
            EXPECT_EQ(image.pixel(x, y), back.pixel(x, y) ^ 0x00ffffffu) << x << "," << y;
        EXPECT_EQ(image.pixel(190, y), back.pixel(190, y)) << y;
    }
    EXPECT_EQ(image.pixel(188, 26), back.pixel(188, 26));
    EXPECT_EQ(image.pixel(188, 35), back.pixel(188, 35));

    // No audio: the hold falls back 4 per paint and the mark follows it.
    display.rest();
    paintOnce(display, DisplayPainter::kPeakLayer);
    // Each paint after rest() lowers the hold by 4, from 127 to 123 to 119, and the inverted mark
    // moves left with it to column 180.
    EXPECT_EQ(display.peakHold(0), 123);
    const QImage later = paintOnce(display, DisplayPainter::kPeakLayer);
    EXPECT_EQ(display.peakHold(1), 119);
    EXPECT_EQ(later.pixel(180, 30), back.pixel(180, 30) ^ 0x00ffffffu);
    EXPECT_EQ(run(later, 61, kBlue), "27-34"); // level 0 still lights the first line
    EXPECT_EQ(run(later, 63, kBlue), "");
}

TEST(DisplayHandOver, ReaderGetsTheNewestWholeFrameOnce) {
    DisplayHandOver handOver;
    DisplayFrame out;
    // Three publishes before any take leave only the newest for the reader. take gives 3 once,
    // then false until something new is published.
    EXPECT_FALSE(handOver.take(out));
    for (int i = 1; i <= 3; ++i) {
        handOver.writeSlot().spectrum[0][0] = static_cast<std::uint8_t>(i);
        handOver.publish();
    }
    ASSERT_TRUE(handOver.take(out));
    EXPECT_EQ(out.spectrum[0][0], 3);
    EXPECT_FALSE(handOver.take(out));

    // A writer that never waits and a reader that keeps taking: every frame taken is whole.
    std::atomic<bool> done{false};
    // Each frame is filled wholly with the low byte of n, so any mix of two frames shows up as
    // unequal values.
    std::thread writer([&] {
        for (int n = 0; n < 20000; ++n) {
            DisplayFrame& f = handOver.writeSlot();
            for (auto& s : f.spectrum)
                s.fill(static_cast<std::uint8_t>(n));
            for (auto& w : f.wave)
                w.fill(static_cast<std::int8_t>(n));
            handOver.publish();
        }
        done = true;
    });
    int taken = 0;
    for (;;) {
        // done is read before take. A failed take after done was seen as set means the writer's
        // last frame was already taken, so no frame is lost at the end.
        const bool finished = done.load();
        if (!handOver.take(out)) {
            if (finished)
                break;
            continue;
        }
        ++taken;
        const std::uint8_t first = out.spectrum[0][0];
        for (const auto& s : out.spectrum)
            for (auto v : s)
                ASSERT_EQ(v, first);
        for (const auto& w : out.wave)
            for (auto v : w)
                ASSERT_EQ(static_cast<std::uint8_t>(v), first);
    }
    writer.join();
    EXPECT_GT(taken, 0);
}

} // namespace
