/*
 * Draws and drives the fader. Geometry helpers map values to pixel offsets of the cap and back,
 * and the mouse handlers use them for a drag kept in dragging_ and dragValue_. While the drag
 * lasts, thumbRect() and painting follow dragValue_ rather than sliderPosition(), and the release
 * writes it back as the value. Painting is laid out along and across the groove, so one path
 * serves both orientations.
 */
#include "widgets/DJSlider.h"

#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kGroove = 6;       // groove thickness
constexpr int kMinTickGap = 3;   // ruler marks closer than this are thinned out
} // namespace

DJSlider::DJSlider(Qt::Orientation orientation, QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(orientation);
    // StrongFocus is what lets the arrow, page and Home/End keys reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking feeds mouseMoveEvent() without a pressed button, so the hand cursor follows
    // hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(orientation == Qt::Horizontal ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed)
                                                : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding));
}

void DJSlider::setTickInterval(int interval) {
    tickInterval_ = std::max(0, interval);
    update();
}

void DJSlider::setFocusMarkVisible(bool on) {
    if (focusMark_ == on)
        return;
    focusMark_ = on;
    update();
}

QSize DJSlider::sizeHint() const {
    return vertical() ? QSize(24, 120) : QSize(120, 22);
}

QSize DJSlider::minimumSizeHint() const {
    return vertical() ? QSize(14, 40) : QSize(40, 14);
}

int DJSlider::thumbLength() const {
    const int across = vertical() ? width() : height();
    const int along = vertical() ? height() : width();
    // The cap is 62% of the thickness, kept between 9 and 22 px, but never over a third of the
    // length (4 px at least). A 120x22 slider gets int(13.64) = 13; a slider 20 px long gets 6.
    const int length = std::clamp(int(across * 0.62), 9, 22);
    return std::min(length, std::max(4, along / 3));
}

int DJSlider::travel() const {
    return std::max(0, (vertical() ? height() : width()) - thumbLength());
}

int DJSlider::positionOf(int v) const {
    // Taken in 64 bits so maximum() - minimum() cannot overflow; an empty span puts every value at
    // offset 0.
    const qint64 span = qint64(maximum()) - minimum();
    const double f = span > 0 ? double(qint64(v) - minimum()) / double(span) : 0.0;
    // Vertical offsets are inverted so the maximum sits at the top. For 0..100 with travel 107,
    // value 25 maps to 26.75, which rounds to 27.
    const double pos = (vertical() ? 1.0 - f : f) * travel();
    return int(std::lround(pos));
}

int DJSlider::shownPosition() const {
    // The drag value is clamped in case the range shrank after the drag began.
    return dragging_ ? std::clamp(dragValue_, minimum(), maximum()) : sliderPosition();
}

QRect DJSlider::thumbRect() const {
    const int lead = positionOf(shownPosition());
    const int length = thumbLength();
    return vertical() ? QRect(1, lead, width() - 2, length) : QRect(lead, 1, length, height() - 2);
}

int DJSlider::valueAt(const QPoint& pos) const {
    // The point is taken as the cap's middle, so half a cap is subtracted. With a 13 px cap, x =
    // 60 gives 54/107 = 0.505, which is value 50 on 0..100.
    const int along = (vertical() ? pos.y() : pos.x()) - thumbLength() / 2;
    const int t = travel();
    if (t <= 0)
        return minimum();
    double f = std::clamp(double(along) / t, 0.0, 1.0);
    if (vertical())
        f = 1.0 - f;
    const qint64 span = qint64(maximum()) - minimum();
    return int(std::clamp<qint64>(minimum() + std::llround(f * double(span)), minimum(), maximum()));
}

void DJSlider::updateCursor(const QPoint& pos) {
    // While dragging, the hand stays even if the mouse outruns the cap; the cursor and repaint
    // change only on a change of state.
    const bool over = dragging_ || thumbRect().contains(pos);
    if (over == hoverThumb_)
        return;
    hoverThumb_ = over;
    if (over)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void DJSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QRect thumb = thumbRect();
    if (thumb.contains(pos)) {
        grabOffset_ = vertical() ? pos.y() - thumb.top() : pos.x() - thumb.left();
    } else {
        // Jump the cap under the mouse and keep dragging from its middle.
        grabOffset_ = thumbLength() / 2;
    }
    // A press on the cap keeps the current value; a press on the groove jumps straight to the
    // value under the mouse.
    dragValue_ = thumb.contains(pos) ? value() : valueAt(pos);
    dragging_ = true;
    // The slider is marked down before the position moves, because QAbstractSlider emits
    // sliderMoved() for the jump only while the slider is down.
    setSliderDown(true);
    setSliderPosition(dragValue_);
    updateCursor(pos);
    event->accept();
}

void DJSlider::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_) {
        // The point where the cap's middle would be, given where it was grabbed.
        const int shift = thumbLength() / 2 - grabOffset_;
        dragValue_ = valueAt(vertical() ? QPoint(pos.x(), pos.y() + shift) : QPoint(pos.x() + shift, pos.y()));
        setSliderPosition(dragValue_);
    }
    updateCursor(pos);
    event->accept();
}

void DJSlider::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The right button is reported even mid-drag, and a left drag keeps running.
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightButtonReleased();
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    // The program may have set the value while the user held the cap (a playing deck's position): where
    // the user lets go is what counts.
    const int released = std::clamp(dragValue_, minimum(), maximum());
    dragging_ = false;
    if (value() != released)
        setValue(released);
    // Released only after the value is set, so sliderReleased() already sees it; dragFinished()
    // comes last.
    setSliderDown(false);
    updateCursor(event->position().toPoint());
    Q_EMIT dragFinished();
}

void DJSlider::leaveEvent(QEvent* event) {
    // During a drag the mouse may leave the widget while the cap still follows it, so the hand is
    // kept.
    if (!dragging_ && hoverThumb_) {
        hoverThumb_ = false;
        unsetCursor();
        update();
    }
    QAbstractSlider::leaveEvent(event);
}

void DJSlider::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // 120 angle units make one wheel notch, and a horizontal wheel counts with its sign flipped.
    // Smaller deltas round to 0 and are ignored, which passes the event on to the parent.
    const int notches = (delta.y() != 0 ? delta.y() : -delta.x()) / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    // The sum is taken in 64 bits and clamped, so a step past the int limits stops at the range
    // ends.
    const qint64 target = qint64(value()) + qint64(notches) * singleStep();
    setValue(int(std::clamp<qint64>(target, minimum(), maximum())));
    event->accept();
}

void DJSlider::keyPressEvent(QKeyEvent* event) {
    qint64 target = value();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        target += singleStep();
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        target -= singleStep();
        break;
    case Qt::Key_PageUp:
        target += pageStep();
        break;
    case Qt::Key_PageDown:
        target -= pageStep();
        break;
    case Qt::Key_Home:
        target = minimum();
        break;
    case Qt::Key_End:
        target = maximum();
        break;
    default:
        QAbstractSlider::keyPressEvent(event);
        return;
    }
    setValue(int(std::clamp<qint64>(target, minimum(), maximum())));
    event->accept();
}

void DJSlider::changeEvent(QEvent* event) {
    // A slider disabled under the mouse drops the hand, and a drag it can no longer finish: that is no
    // release by the user, so no dragFinished().
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        hoverThumb_ = false;
        unsetCursor();
        dragging_ = false;
        setSliderDown(false);
    }
    QAbstractSlider::changeEvent(event);
}

void DJSlider::sliderChange(SliderChange change) {
    QAbstractSlider::sliderChange(change);
    update();
}

void DJSlider::paintEvent(QPaintEvent*) {
    using namespace SkinPalette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);

    const bool vert = vertical();
    const int length = thumbLength();
    const int along = vert ? height() : width();
    const int across = vert ? width() : height();
    // A 22 px thick slider gets the 6 px groove at grooveTop 8; below 18 px the groove thins to 4.
    const int groove = across >= 18 ? kGroove : 4;
    const int grooveTop = (across - groove) / 2;
    // Build everything as if horizontal and turn the painter for a vertical slider.
    auto box = [&](qreal a, qreal c, qreal la, qreal lc) {
        return vert ? QRectF(c, a, lc, la) : QRectF(a, c, la, lc);
    };

    // Ruler: marks on both sides of the groove.
    const qint64 span = qint64(maximum()) - minimum();
    // A range spanning zero, such as -50..50, lights the groove outward from 0; any other range
    // lights it from its minimum.
    const int origin = (minimum() < 0 && maximum() > 0) ? 0 : minimum();
    if (span > 0 && travel() > 0) {
        QList<int> marks;
        if (tickInterval_ > 0) {
            const qint64 count = span / tickInterval_;
            // Marks thin out so they stay at least kMinTickGap px apart. Span 100, interval 1 and
            // travel 107 give count 100 and every = 300/107 + 1 = 3.
            const qint64 every = std::max<qint64>(1, (count * kMinTickGap) / std::max(1, travel()) + 1);
            for (qint64 i = 0; i <= count; i += every)
                marks.append(int(minimum() + i * tickInterval_));
            if (marks.last() != maximum())
                marks.append(maximum());
        } else {
            marks = {minimum(), origin, maximum()};
        }
        // On a 22 px slider the space is 6 px, so major marks are 6 long and minor ones 4.
        const int markSpace = std::max(0, grooveTop - 2);
        if (markSpace >= 2) {
            for (int v : marks) {
                const bool major = v == minimum() || v == maximum() || v == origin;
                // The cap's middle, not its edge, marks the value; floor + 0.5 centres the 1 px
                // line on a pixel so it stays sharp.
                const qreal pos = positionOf(v) + length / 2.0;
                const qreal snapped = std::floor(pos) + 0.5;
                const qreal markLength = major ? markSpace : std::max(2, markSpace * 2 / 3);
                p.setPen(QPen(QColor(major ? kEdgeLight : kPanelLight), 1.0));
                for (int side = 0; side < 2; ++side) {
                    const qreal c0 = side == 0 ? grooveTop - 1 - markLength : grooveTop + groove + 1;
                    if (vert)
                        p.drawLine(QPointF(c0, snapped), QPointF(c0 + markLength, snapped));
                    else
                        p.drawLine(QPointF(snapped, c0), QPointF(snapped, c0 + markLength));
                }
            }
        }
    }

    // Groove with the lit part from the origin to the cap.
    const QRectF grooveRect = box(length / 2.0 - 2, grooveTop, along - length + 4, groove);
    // The groove runs from the cap's middle at one end to its middle at the other, with 2 px to
    // spare on each side.
    SkinPainter::drawRecess(p, grooveRect, groove / 2.0, QColor(kRecess));
    if (span > 0) {
        const qreal a0 = positionOf(origin) + length / 2.0;
        const qreal a1 = positionOf(shownPosition()) + length / 2.0;
        const qreal lo = std::min(a0, a1), hi = std::max(a0, a1);
        if (hi - lo >= 1) {
            const QRectF lit = box(lo, grooveTop + 1, hi - lo, groove - 2);
            QLinearGradient g(lit.topLeft(), vert ? lit.topRight() : lit.bottomLeft());
            g.setColorAt(0.0, QColor(kAccent));
            g.setColorAt(1.0, QColor(kAccentDark));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(lit, (groove - 2) / 2.0, (groove - 2) / 2.0);
        }
    }

    // The cap: a fader knob with a bright line across its middle.
    const QRect thumb = thumbRect();
    // Pressed is always false here; dragging shows as hover and an accent centre line instead.
    SkinPainter::drawCap(p, thumb, 2.5, hoverThumb_ || dragging_, false, isEnabled());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(dragging_ ? kAccent : kText));
    const qreal mid = (vert ? thumb.top() : thumb.left()) + length / 2.0;
    const qreal indent = std::max<qreal>(2, (across - 2) * 0.16);
    p.drawRect(vert ? QRectF(thumb.left() + indent, std::floor(mid) - 0.5 + 0.5, thumb.width() - 2 * indent, 1.0)
                    : QRectF(std::floor(mid), thumb.top() + indent, 1.0, thumb.height() - 2 * indent));
    // Grip grooves either side of the line.
    p.setBrush(QColor(0, 0, 0, 90));
    for (int k : {-3, 3}) {
        const qreal at = std::floor(mid) + k;
        // Grips are drawn only when they fit inside the cap: a 9 px cap (half 4) has none, and a
        // 13 px one (half 6) has both.
        if (std::abs(k) + 1 < length / 2)
            p.drawRect(vert ? QRectF(thumb.left() + indent + 1, at, thumb.width() - 2 * indent - 2, 1.0)
                            : QRectF(at, thumb.top() + indent + 1, 1.0, thumb.height() - 2 * indent - 2));
    }

    if (focusMark_ && hasFocus())
        SkinPainter::drawFocusMark(p, rect());
}
