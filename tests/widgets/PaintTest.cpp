/*
 * Renders skin widgets offscreen into QImages at device pixel ratios 1 and 2, then checks pixels.
 * The checks confirm that each control draws something, that a seven-segment digit lights the
 * right side, that the progress bar fills its share and that LCD text stays inside its spot. They
 * also confirm that every SkinButton glyph stays in its box and that the window palette's link
 * colours contrast enough with the window. The render, near and columnsOf helpers serve these
 * checks.
 */
#include "widgets/ArrowButton.h"
#include "widgets/DJSlider.h"
#include "widgets/GradientProgressBar.h"
#include "widgets/LcdDisplay.h"
#include "widgets/SevenSegmentDigit.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QApplication>
#include <QImage>
#include <cmath>
#include <QLabel>
#include <QMetaEnum>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QImage render(QWidget& w, qreal dpr) {
    // The image has the physical size, widget size times dpr, and carries the ratio so the widget
    // still paints in logical coordinates; the window-colour fill is the background the checks
    // compare against.
    QImage image(w.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(SkinPalette::kWindow));
    w.render(&image);
    return image;
}

bool near(QRgb a, QRgb b, int tolerance = 40) {
    // Alpha is ignored; red, green and blue may each differ by up to the tolerance, 40 by default.
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The leftmost and rightmost columns holding a pixel of colour c (-1 when none).
std::pair<int, int> columnsOf(const QImage& image, QRgb c) {
    int lo = -1, hi = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), c)) {
                // The first match sets lo, later matches can only lower it and hi only rises, so
                // both stay -1 when nothing matches.
                lo = lo < 0 ? x : std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

} // namespace

class PaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyControlPaintsAtBothPixelRatios();
    void sevenSegmentLightsTheRightSegments();
    void progressBarFillsItsShare();
    void lcdTextStaysInsideItsRect();
    void everyGlyphIsDrawn();
    void linksReadOnTheWindow();
};

void PaintTest::everyControlPaintsAtBothPixelRatios() {
    // Each maker returns a new widget, which the loop below owns. The second is disabled, dense in
    // ticks and undersized on purpose.
    const std::vector<std::function<QWidget*()>> makers = {
        [] {
            auto* s = new DJSlider(Qt::Horizontal);
            s->setRange(0, 100);
            s->setValue(30);
            s->setTickInterval(10);
            s->resize(200, 22);
            return s;
        },
        [] {
            auto* s = new DJSlider(Qt::Vertical);
            s->setRange(-500, 500);
            s->setTickInterval(1); // a thousand marks are thinned out, not drawn on top of each other
            s->setEnabled(false);
            s->resize(12, 30); // smaller than its minimum size: still no crash
            return s;
        },
        [] { return new ArrowButton(ArrowButton::Up); },
        [] {
            auto* d = new SevenSegmentDigit;
            d->setValue(8);
            return d;
        },
        [] {
            auto* b = new GradientProgressBar;
            b->setValue(70);
            b->setTextVisible(true);
            return b;
        },
        [] {
            auto* b = new SkinButton(QStringLiteral("AutoMix"));
            b->setCheckable(true);
            b->setChecked(true);
            return b;
        },
        [] {
            auto* l = new LcdDisplay;
            l->setText(QStringLiteral("01:02:05"));
            return l;
        },
    };
    for (const auto& make : makers) {
        std::unique_ptr<QWidget> w(make());
        // A widget never resized keeps Qt's default window size of 640 by 480, or an empty size;
        // either way it takes its size hint instead.
        if (w->size() == QSize(640, 480) || w->size().isEmpty())
            w->resize(w->sizeHint());
        for (qreal dpr : {1.0, 2.0}) {
            const QImage image = render(*w, dpr);
            QCOMPARE(image.size(), w->size() * dpr);
            // Something was drawn: not every pixel is still the background.
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = image.pixel(x, y) != QColor(SkinPalette::kWindow).rgb();
            QVERIFY2(drawn, w->metaObject()->className());
        }
    }
}

void PaintTest::sevenSegmentLightsTheRightSegments() {
    SevenSegmentDigit d;
    d.resize(20, 32);
    for (qreal dpr : {1.0, 2.0}) {
        d.setValue(1);
        auto [lo, hi] = columnsOf(render(d, dpr), SkinPalette::kLcdLit);
        // Only b and c, the right-hand segments: every lit pixel sits in the right part of the digit.
        QVERIFY(lo >= 0);
        // With a width of 20, the leftmost lit column must be past 10 at dpr 1, and past 20 at dpr
        // 2.
        QVERIFY2(lo > d.width() * dpr / 2, qPrintable(QStringLiteral("%1 %2").arg(lo).arg(hi)));

        d.setValue(8);
        const auto eight = columnsOf(render(d, dpr), SkinPalette::kLcdLit);
        // An 8 lights the left segments too, and reaches at least as far right as 1 did, less one
        // column for antialiasing.
        QVERIFY(eight.first < d.width() * dpr / 2);
        QVERIFY(eight.second >= hi - 1);

        d.setValue(SevenSegmentDigit::kBlank);
        QCOMPARE(columnsOf(render(d, dpr), SkinPalette::kLcdLit).first, -1);
    }
    // 12 is no digit, so the value becomes kBlank; setCharacter maps '7' to 7.
    d.setValue(12);
    QCOMPARE(d.value(), int(SevenSegmentDigit::kBlank));
    d.setCharacter(QLatin1Char('7'));
    QCOMPARE(d.value(), 7);

    QCOMPARE(LcdDisplay::segmentsOf(QLatin1Char('1')), LcdDisplay::SegB | LcdDisplay::SegC);
    // An 8 lights all seven segment bits, and a space lights none.
    QCOMPARE(LcdDisplay::segmentsOf(QLatin1Char('8')), 0x7F);
    QCOMPARE(LcdDisplay::segmentsOf(QLatin1Char(' ')), 0);
}

void PaintTest::progressBarFillsItsShare() {
    GradientProgressBar bar;
    bar.resize(200, 16);
    bar.setValue(150);
    // Values are clamped to 0..100.
    QCOMPARE(bar.value(), 100);
    bar.setValue(-3);
    QCOMPARE(bar.value(), 0);

    bar.setValue(50);
    for (qreal dpr : {1.0, 2.0}) {
        const QImage image = render(bar, dpr);
        // The row sampled is at 70 percent of the height, and a pixel counts as filled when its
        // blue exceeds 120. At 50 the fill must cover 10 and 45 percent of the width and stop
        // before 55.
        const int y = int(bar.height() * dpr * 0.7);
        auto lit = [&](qreal fraction) { return qBlue(image.pixel(int(bar.width() * dpr * fraction), y)) > 120; };
        QVERIFY(lit(0.1));
        QVERIFY(lit(0.45));
        QVERIFY(!lit(0.55));
        QVERIFY(!lit(0.9));
    }
    // The filled width is the value's share of the given width: half of 196 is 98.
    QCOMPARE(GradientProgressBar::filledWidth(50, 196), 98);
    QCOMPARE(GradientProgressBar::filledWidth(100, 196), 196);
    QCOMPARE(GradientProgressBar::filledWidth(0, 196), 0);
}

void PaintTest::lcdTextStaysInsideItsRect() {
    // The decks' time display: eleven characters in a 69 x 13 spot.
    for (qreal dpr : {1.0, 2.0}) {
        QImage image(QSize(100, 30) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        const QRect spot(10, 8, 69, 13);
        {
            QPainter p(&image);
            // A transparent background on black makes every pixel with a grey level of 40 or more
            // ink.
            LcdDisplay::paintText(p, spot, QStringLiteral("88:88:88:88"), Qt::white, Qt::transparent,
                                  Qt::AlignLeft | Qt::AlignVCenter);
        }
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 40)
                    continue;
                ++lit;
                const QPointF logical(x / dpr, y / dpr);
                // Ink may overhang the spot by one logical pixel on each side, for antialiasing.
                QVERIFY2(QRectF(spot).adjusted(-1, -1, 1, 1).contains(logical),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        // The lower bound on lit pixels grows with dpr squared, as the pixel area does.
        QVERIFY(lit > 100 * dpr * dpr);
    }
    QVERIFY(LcdDisplay::textWidth(QStringLiteral("00:00"), 20) > LcdDisplay::textWidth(QStringLiteral("00"), 20));
}

void PaintTest::everyGlyphIsDrawn() {
    // QMetaEnum walks every value of the Glyph enumeration, so a new glyph is tested without any
    // change to this loop.
    const QMetaEnum glyphs = QMetaEnum::fromType<SkinButton::Glyph>();
    for (int i = 0; i < glyphs.keyCount(); ++i) {
        const auto glyph = SkinButton::Glyph(glyphs.value(i));
        if (glyph == SkinButton::NoGlyph)
            continue;
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            SkinButton::paintGlyph(p, QRectF(4, 4, 32, 32), glyph, Qt::white);
        }
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool on = qGray(image.pixel(x, y)) > 128;
                ink += on;
                // A lit pixel may sit at most one pixel outside the 32-pixel box.
                QVERIFY2(!on || QRect(3, 3, 34, 34).contains(x, y), glyphs.key(i));
            }
        // A glyph covers a fair part of its box, and never the whole of it.
        QVERIFY2(ink > 32 * 32 / 20 && ink < 32 * 32 * 9 / 10, glyphs.key(i));
    }
}


void PaintTest::linksReadOnTheWindow() {
    // A link such as "¡Haz click aquí!" on the program's window colour: a contrast of at least 4.5 to 1.
    auto luminance = [](QColor c) {
        // Each channel is linearised from sRGB and weighted into a relative luminance. The
        // contrast is the ratio of the two luminances, each plus 0.05, which is 21 for white on
        // black.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const QPalette pal = SkinPainter::windowPalette();
    for (QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited}) {
        const double a = luminance(pal.color(role)) + 0.05;
        const double b = luminance(pal.color(QPalette::Window)) + 0.05;
        QVERIFY2(std::max(a, b) / std::min(a, b) >= 4.5, qPrintable(pal.color(role).name()));
    }
    // A label drawing its link takes that colour (rich text reads it from the program's palette).
    const QPalette before = QApplication::palette();
    QApplication::setPalette(pal);
    QLabel link(QStringLiteral("<a href=\"#\">¡Haz click aquí!</a>"));
    link.setPalette(pal);
    QFont big = link.font();
    big.setPixelSize(28);
    big.setBold(true);
    link.setFont(big);
    link.resize(link.sizeHint());
    const QImage image = render(link, 1);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = near(image.pixel(x, y), pal.color(QPalette::Link).rgb(), 30);
    QApplication::setPalette(before);
    QVERIFY(drawn);
}

QTEST_MAIN(PaintTest)
#include "PaintTest.moc"
