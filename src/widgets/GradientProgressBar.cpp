/*
 * Paints a 0..100 progress bar. setValue clamps and stores the value, then repaints and emits
 * valueChanged, but only when the stored value actually changes. paintEvent draws a recessed
 * trough, then a filled bar whose width comes from filledWidth, then the percentage text when it
 * is enabled. filledWidth is static, so the width rule can be computed without a widget.
 */
#include "widgets/GradientProgressBar.h"

#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

GradientProgressBar::GradientProgressBar(QWidget* parent) : QWidget(parent) {
    // The bar stretches horizontally in layouts, while its height stays fixed at the sizeHint's 16
    // pixels.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientProgressBar::setValue(int value) {
    // Clamping happens before the comparison, so an out-of-range call that lands on the current
    // value emits nothing; for example, 130 while already at 100.
    const int v = std::clamp(value, kMinimum, kMaximum);
    if (v == value_)
        return;
    value_ = v;
    update();
    Q_EMIT valueChanged(v);
}

void GradientProgressBar::setTextVisible(bool on) {
    if (on == textVisible_)
        return;
    textVisible_ = on;
    update();
}

int GradientProgressBar::filledWidth(int value, int innerWidth) {
    // Multiplication comes before division, so rounding happens once, toward zero: value 50 in an
    // inner width of 195 gives 195*50/100 = 97. A negative width counts as 0.
    return std::max(0, innerWidth) * std::clamp(value, kMinimum, kMaximum) / kMaximum;
}

void GradientProgressBar::paintEvent(QPaintEvent*) {
    using namespace SkinPalette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    // Corners round by at most 3 pixels and less on thin bars; an 8-pixel-high bar gets 2.
    const qreal radius = std::min(3.0, r.height() / 4.0);
    SkinPainter::drawRecess(p, r, radius, QColor(kRecess));

    // The inner area is inset 2 pixels from each edge, plus one extra pixel at the bottom.
    const QRect inner = r.adjusted(2, 2, -2, -3);
    const int filled = filledWidth(value_, inner.width());
    if (filled > 0) {
        const QRectF bar(inner.left(), inner.top(), filled, inner.height());
        // Colour runs along the whole trough, so a half-full bar shows half the sweep.
        QLinearGradient sweep(inner.topLeft(), inner.topRight());
        sweep.setColorAt(0.0, QColor(20, 90, 190));
        sweep.setColorAt(0.6, QColor(kAccent));
        sweep.setColorAt(1.0, QColor(150, 255, 220));
        p.setPen(Qt::NoPen);
        p.setBrush(sweep);
        p.drawRoundedRect(bar, radius - 1, radius - 1);
        // Gloss over the upper half, shade at the bottom.
        QLinearGradient gloss(bar.topLeft(), bar.bottomLeft());
        gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
        gloss.setColorAt(0.45, QColor(255, 255, 255, 25));
        gloss.setColorAt(0.5, Qt::transparent);
        gloss.setColorAt(1.0, QColor(0, 0, 0, 60));
        p.setBrush(gloss);
        // Drawn in the same rounded shape as the sweep, so the gloss never spreads past the filled
        // part.
        p.drawRoundedRect(bar, radius - 1, radius - 1);
    }

    if (textVisible_) {
        QFont f = font();
        f.setBold(true);
        // The text's pixel size follows the inner height minus 2 and never goes below 8.
        f.setPixelSize(std::max(8, inner.height() - 2));
        p.setFont(f);
        p.setPen(QColor(kText));
        p.drawText(inner, Qt::AlignCenter, QStringLiteral("%1 %").arg(value_));
    }
}
