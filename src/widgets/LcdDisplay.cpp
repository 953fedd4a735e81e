/*
 * Draws seven-segment LCD text, both through static painters that other widgets reuse and through
 * a widget that shows one text on optional glass. paintText fits a text into a rectangle by
 * shrinking the digit height until textWidth fits, then walks the characters. Colons and dots
 * become small squares, and every other character goes through segmentsOf and paintDigit.
 * paintDigit derives all seven segment polygons from the cell's size alone. setText and
 * setGlassVisible repaint only when the value changes.
 */
#include "widgets/LcdDisplay.h"

#include "widgets/SkinPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Proportions of one cell, in units of the digit height.
constexpr qreal kDigitWidth = 0.54;
// The space after every character except the last, also in digit heights.
constexpr qreal kDigitGap = 0.14;
constexpr qreal kColonWidth = 0.24;
constexpr qreal kDotWidth = 0.22;

// A six-point bar centred on y, running from x0 to x1 and t thick. Both ends taper to a point over
// t/2, so neighbouring segments meet tip to tip.
QPolygonF horizontalSegment(qreal x0, qreal x1, qreal y, qreal t) {
    const qreal h = t / 2;
    return QPolygonF({{x0, y}, {x0 + h, y - h}, {x1 - h, y - h}, {x1, y}, {x1 - h, y + h}, {x0 + h, y + h}});
}

// The same pointed bar stood upright at x, running from y0 to y1.
QPolygonF verticalSegment(qreal x, qreal y0, qreal y1, qreal t) {
    const qreal h = t / 2;
    return QPolygonF({{x, y0}, {x + h, y0 + h}, {x + h, y1 - h}, {x, y1}, {x - h, y1 - h}, {x - h, y0 + h}});
}

// Every character other than ':' and '.', including '-' and blanks, takes a full digit width.
qreal cellWidth(QChar c, qreal height) {
    if (c == QLatin1Char(':'))
        return kColonWidth * height;
    if (c == QLatin1Char('.'))
        return kDotWidth * height;
    return kDigitWidth * height;
}

} // namespace

LcdDisplay::LcdDisplay(QWidget* parent) : QWidget(parent) {
    // Keeps the paint event non-opaque, so what lies behind shows wherever nothing is drawn, as
    // when the glass is off.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LcdDisplay::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
}

void LcdDisplay::setGlassVisible(bool on) {
    if (on == glass_)
        return;
    glass_ = on;
    update();
}

QSize LcdDisplay::sizeHint() const {
    const qreal height = 16;
    // An empty text is measured as "00:00:00", and 12 pixels are added for margins. At height 16
    // that text is six digits of 8.64, two colons of 3.84 and seven gaps of 2.24, totalling 75.2.
    // The hint width is therefore ceil(75.2) + 12 = 88.
    return QSize(int(std::ceil(textWidth(text_.isEmpty() ? QStringLiteral("00:00:00") : text_, height))) + 12, 24);
}

int LcdDisplay::segmentsOf(QChar c) {
    // Bit i of each mask corresponds to polygon i in paintDigit's array (a to g), so the two
    // orders must stay in step.
    static constexpr std::array<int, 10> kDigits = {
        SegA | SegB | SegC | SegD | SegE | SegF,        // 0
        SegB | SegC,                                    // 1
        SegA | SegB | SegD | SegE | SegG,               // 2
        SegA | SegB | SegC | SegD | SegG,               // 3
        SegB | SegC | SegF | SegG,                      // 4
        SegA | SegC | SegD | SegF | SegG,               // 5
        SegA | SegC | SegD | SegE | SegF | SegG,        // 6
        SegA | SegB | SegC,                             // 7
        SegA | SegB | SegC | SegD | SegE | SegF | SegG, // 8
        SegA | SegB | SegC | SegD | SegF | SegG,        // 9
    };
    // A digit indexes the table by its offset from '0', and '-' lights only the middle segment.
    // Any other character returns 0, which draws a cell with every segment unlit.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return kDigits[size_t(c.unicode() - '0')];
    if (c == QLatin1Char('-'))
        return SegG;
    return 0;
}

void LcdDisplay::paintDigit(QPainter& p, const QRectF& cell, int segments, const QColor& lit, const QColor& unlit,
                            qreal slant) {
    const qreal w = cell.width();
    const qreal h = cell.height();
    // Thickness is the smaller of 22% of the width and 12% of the height, but never under one
    // pixel: a 9 by 16 cell gets min(1.98, 1.92) = 1.92.
    const qreal t = std::max<qreal>(1.0, std::min(w * 0.22, h * 0.12));
    // The gap trims each segment's ends so that neighbouring segments stay visibly apart.
    const qreal gap = t * 0.18;
    // Centre lines sit half a thickness in from the cell's edges, so the segments' points stay
    // inside the cell.
    const qreal left = cell.left() + t / 2;
    const qreal right = cell.right() - t / 2;
    const qreal top = cell.top() + t / 2;
    const qreal bottom = cell.bottom() - t / 2;
    const qreal mid = cell.top() + h / 2;

    const std::array<QPolygonF, 7> polygons = {
        horizontalSegment(left + gap, right - gap, top, t),    // a
        verticalSegment(right, top + gap, mid - gap, t),       // b
        verticalSegment(right, mid + gap, bottom - gap, t),    // c
        horizontalSegment(left + gap, right - gap, bottom, t), // d
        verticalSegment(left, mid + gap, bottom - gap, t),     // e
        verticalSegment(left, top + gap, mid - gap, t),        // f
        horizontalSegment(left + gap, right - gap, mid, t),    // g
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (slant != 0.0) {
        // Lean about the cell's baseline so the bottom stays where it was put.
        QTransform lean;
        lean.translate(cell.left(), cell.bottom());
        // The shear moves each point right by slant times its height above the baseline. At slant
        // 0.08, the top of a 16-pixel cell shifts 1.28 pixels.
        lean.shear(-slant, 0);
        lean.translate(-cell.left(), -cell.bottom());
        // The lean is combined with the painter's existing transform, so a caller's own
        // translation or scaling still applies.
        p.setTransform(lean, true);
    }
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < polygons.size(); ++i) {
        const bool on = segments & (1 << i);
        // Unlit segments are skipped only when their colour is fully transparent; otherwise they
        // are drawn in that faint colour.
        if (!on && unlit.alpha() == 0)
            continue;
        p.setBrush(on ? lit : unlit);
        p.drawPolygon(polygons[i]);
    }
    p.restore();
}

qreal LcdDisplay::textWidth(const QString& text, qreal height) {
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        width += cellWidth(text[i], height) + (i + 1 < text.size() ? kDigitGap * height : 0);
    return width;
}

void LcdDisplay::paintText(QPainter& p, const QRectF& r, const QString& text, const QColor& lit, const QColor& unlit,
                           Qt::Alignment align) {
    if (text.isEmpty() || r.isEmpty())
        return;
    qreal height = r.height();
    const qreal natural = textWidth(text, height);
    // Every width textWidth returns is proportional to height. Shrinking the height by the ratio
    // of the two widths therefore makes the recomputed width equal r.width().
    if (natural > r.width())
        height *= r.width() / natural;
    const qreal width = textWidth(text, height);
    qreal x = r.left();
    // Horizontal centring wins over right alignment; with neither flag set, the text starts at the
    // left edge.
    if (align & Qt::AlignHCenter)
        x = r.left() + (r.width() - width) / 2;
    else if (align & Qt::AlignRight)
        x = r.right() - width;
    // Vertical placement defaults to centred, and AlignTop, then AlignBottom, override it.
    qreal y = r.top() + (r.height() - height) / 2;
    if (align & Qt::AlignTop)
        y = r.top();
    else if (align & Qt::AlignBottom)
        y = r.bottom() - height;
    // Every digit gets the same fixed lean. The colon's upper dot is offset further right than its
    // lower dot so the colon follows the lean.
    const qreal slant = 0.08;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The dot's side uses paintDigit's thickness formula for a full-width digit cell, so dots
    // match the segment strokes.
    const qreal dot = std::max<qreal>(1.0, std::min(kDigitWidth * height * 0.22, height * 0.12));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const qreal cw = cellWidth(c, height);
        if (c == QLatin1Char(':')) {
            p.setBrush(lit);
            const qreal cx = x + cw / 2 - dot / 2;
            p.drawRect(QRectF(cx + slant * height * 0.3, y + height * 0.3 - dot / 2, dot, dot));
            p.drawRect(QRectF(cx + slant * height * 0.05, y + height * 0.72 - dot / 2, dot, dot));
        } else if (c == QLatin1Char('.')) {
            p.setBrush(lit);
            // The decimal dot sits on the baseline, centred in its narrow cell.
            p.drawRect(QRectF(x + cw / 2 - dot / 2, y + height - dot, dot, dot));
        } else {
            paintDigit(p, QRectF(x, y, cw, height), segmentsOf(c), lit, unlit, slant);
        }
        // Each step advances by the cell width plus one gap, the same layout textWidth measures.
        x += cw + kDigitGap * height;
    }
    p.restore();
}

void LcdDisplay::paintGlass(QPainter& p, const QRectF& r) {
    SkinPainter::drawRecess(p, r, 3, QColor(SkinPalette::kLcdGlass));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A faint reflection across the upper half of the glass.
    QLinearGradient shine(r.topLeft(), r.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, 22));
    shine.setColorAt(0.45, QColor(255, 255, 255, 6));
    // The stop at 0.46, right after 0.45, ends the reflection with a sharp edge; the gradient's
    // pad spread keeps everything below it transparent.
    shine.setColorAt(0.46, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    // Inset 2 pixels so the shine stays inside the recess.
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    p.restore();
}

void LcdDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    if (glass_)
        paintGlass(p, r);
    // Small displays give the glass margin to the digits.
    const qreal padY = glass_ ? std::clamp<qreal>(r.height() * 0.16, 2, 6) : 0;
    const qreal padX = glass_ ? std::clamp<qreal>(r.height() * 0.2, 3, 8) : 0;
    // Drawn with the default lit and unlit colours and centred alignment.
    paintText(p, r.adjusted(padX, padY, -padX, -padY), text_);
}
