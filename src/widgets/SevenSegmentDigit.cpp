/*
 * Shows one digit or a blank using LcdDisplay's static glass and digit painters. setValue maps
 * anything outside 0..9 to kBlank and repaints only when the value changes, and setCharacter feeds
 * it a character's digit value. paintEvent fits a proportioned cell onto the glass.
 */
#include "widgets/SevenSegmentDigit.h"

#include "widgets/LcdDisplay.h"

#include <QPainter>

#include <algorithm>

SevenSegmentDigit::SevenSegmentDigit(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SevenSegmentDigit::setValue(int value) {
    // Normalising first makes every out-of-range value equal to kBlank, so going from -5 to 42
    // triggers no repaint.
    const int v = value >= 0 && value <= 9 ? value : kBlank;
    if (v == value_)
        return;
    value_ = v;
    update();
}

void SevenSegmentDigit::setCharacter(QChar c) {
    setValue(c.isDigit() ? c.digitValue() : kBlank);
}

void SevenSegmentDigit::setGlassVisible(bool on) {
    if (on == glass_)
        return;
    glass_ = on;
    update();
}

void SevenSegmentDigit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    if (glass_)
        LcdDisplay::paintGlass(p, r);
    // Keep the digit's proportions whatever the widget's shape; centre it on the glass.
    const qreal padY = std::max<qreal>(2, r.height() * 0.14);
    const qreal height = r.height() - 2 * padY;
    // The width is the smaller of two limits: the space left after side margins of 18% (at least 2
    // pixels each), and 0.56 of the height. For the 18 by 28 hint, padY is 3.92 and the height is
    // 20.16. The width is then min(11.52, 11.29) = 11.29.
    const qreal width = std::min(r.width() - 2 * std::max<qreal>(2, r.width() * 0.18), height * 0.56);
    const QRectF cell(r.center().x() - width / 2, r.top() + padY, width, height);
    // A blank passes no lit segments, so only the unlit segments show.
    LcdDisplay::paintDigit(p, cell, value_ == kBlank ? 0 : LcdDisplay::segmentsOf(QChar(u'0' + value_)));
}
