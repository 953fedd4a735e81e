/*
 * Paints the arrow toggle from three kinds of state: the hover flag kept by the enter and leave
 * handlers, the pressed and enabled state from QAbstractButton, and the direction. A change to any
 * of these triggers a repaint.
 */
#include "widgets/ArrowButton.h"

#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ArrowButton::ArrowButton(Direction direction, QWidget* parent) : QAbstractButton(parent), direction_(direction) {
    // Clicking the toggle never takes the keyboard focus from another control.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ArrowButton::setDirection(Direction direction) {
    if (direction == direction_)
        return;
    direction_ = direction;
    update();
}

void ArrowButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ArrowButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ArrowButton::paintEvent(QPaintEvent*) {
    using namespace SkinPalette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    SkinPainter::drawCap(p, r, 3, hover_, isDown(), isEnabled());

    // A chevron: two strokes meeting at the point, sized to the smaller side.
    const qreal s = std::min(r.width(), r.height()) * 0.32;
    // Pressed, the chevron sinks half a pixel.
    const QPointF c = r.center() + QPointF(0, isDown() ? 0.5 : 0);
    // For Down, dir is 1, so the ends sit above the centre and the point below it. At the 22x16
    // hint, s is 5.12 and the pen is 2.15 wide.
    const qreal dir = direction_ == Up ? -1.0 : 1.0;
    QPainterPath chevron;
    chevron.moveTo(c.x() - s, c.y() - dir * s / 2);
    chevron.lineTo(c.x(), c.y() + dir * s / 2);
    chevron.lineTo(c.x() + s, c.y() - dir * s / 2);
    const QColor glyph = !isEnabled() ? QColor(kGlyphDisabled) : hover_ ? QColor(kAccent) : QColor(kGlyph);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(glyph, std::max<qreal>(1.5, s * 0.42), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}
