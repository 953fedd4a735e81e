/*
 * A push button that paints its own cap, LED, vector glyph and caption. glyphPath builds each
 * glyph as one filled outline in a -1..1 box. paintGlyph caches those outlines per glyph and
 * checked state, then scales one into a box. paintEvent picks colours from the enabled, latched,
 * hover and pressed states and lays out the LED, glyph and caption left to right. Hover is tracked
 * through enter and leave events, and changing the glyph updates geometry because sizeHint depends
 * on it.
 */
#include "widgets/SkinButton.h"

#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Overlapping parts drawn in opposite directions would cancel under the winding rule; unite them instead.
void unite(QPainterPath& path, const QPainterPath& part) {
    path = path.isEmpty() ? part : path.united(part);
}

QPainterPath rect(qreal x, qreal y, qreal w, qreal h) {
    QPainterPath path;
    path.addRect(QRectF(x, y, w, h));
    return path;
}

// A stroked line turned into an outline, so every glyph is one filled path.
QPainterPath stroke(const QPainterPath& line, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath line(QPointF a, QPointF b) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    return path;
}

// Glyph outlines in a box from -1 to 1 on both axes.
QPainterPath glyphPath(SkinButton::Glyph glyph, bool checked) {
    using G = SkinButton;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (glyph) {
    case G::NoGlyph:
        break;
    case G::Play:
        path = triangle({-0.6, -0.85}, {0.85, 0}, {-0.6, 0.85});
        break;
    case G::Pause:
        // Two bars 0.5 wide, with a 0.4 gap between them.
        unite(path, rect(-0.7, -0.8, 0.5, 1.6));
        unite(path, rect(0.2, -0.8, 0.5, 1.6));
        break;
    case G::Stop:
        path.addRoundedRect(QRectF(-0.72, -0.72, 1.44, 1.44), 0.12, 0.12);
        break;
    case G::Previous:
        unite(path, rect(-0.9, -0.75, 0.3, 1.5));
        unite(path, triangle({0.85, -0.75}, {-0.55, 0}, {0.85, 0.75}));
        break;
    case G::Next:
        unite(path, rect(0.6, -0.75, 0.3, 1.5));
        unite(path, triangle({-0.85, -0.75}, {0.55, 0}, {-0.85, 0.75}));
        break;
    case G::Rewind:
        // Two left-pointing triangles whose x ranges overlap by 0.04 at the centre, so uniting
        // them gives one shape.
        unite(path, triangle({0.02, -0.7}, {-1.0, 0}, {0.02, 0.7}));
        unite(path, triangle({1.0, -0.7}, {-0.02, 0}, {1.0, 0.7}));
        break;
    case G::FastForward:
        unite(path, triangle({-0.02, -0.7}, {1.0, 0}, {-0.02, 0.7}));
        unite(path, triangle({-1.0, -0.7}, {0.02, 0}, {-1.0, 0.7}));
        break;
    case G::Autopilot:
        // A play mark leading into the lines of a list: go on to the next song by itself.
        unite(path, triangle({-1.0, -0.55}, {-0.3, 0}, {-1.0, 0.55}));
        for (qreal y : {-0.6, 0.0, 0.6})
            unite(path, rect(-0.05, y - 0.13, 1.0, 0.26));
        break;
    case G::Repeat: {
        QPainterPath loop;
        // Two open strokes, the upper one heading right and the lower one heading left. The
        // triangles added next put arrowheads on their ends.
        loop.moveTo(-0.8, 0.15);
        loop.lineTo(-0.8, -0.45);
        loop.lineTo(0.5, -0.45);
        loop.moveTo(0.8, -0.15);
        loop.lineTo(0.8, 0.45);
        loop.lineTo(-0.5, 0.45);
        // Flat caps end the strokes square, so they butt against the arrowheads.
        unite(path, stroke(loop, 0.26, Qt::FlatCap));
        unite(path, triangle({0.45, -0.85}, {1.0, -0.45}, {0.45, -0.05}));
        unite(path, triangle({-0.45, 0.05}, {-1.0, 0.45}, {-0.45, 0.85}));
        break;
    }
    case G::Speaker:
        unite(path, rect(-0.95, -0.3, 0.42, 0.6));
        unite(path, triangle({-0.6, -0.3}, {0.0, -0.85}, {0.0, 0.85}));
        unite(path, rect(-0.6, -0.3, 0.6, 0.6));
        // Checked draws a cross beside the speaker, and unchecked draws two arcs; the checked flag
        // is part of the cache key, so both forms are kept.
        if (checked) {
            unite(path, stroke(line({0.3, -0.35}, {0.95, 0.35}), 0.22));
            unite(path, stroke(line({0.3, 0.35}, {0.95, -0.35}), 0.22));
        } else {
            QPainterPath waves;
            // arcMoveTo places each arc's start at -50 degrees without a connecting line, so the
            // two arcs stay separate strokes spanning -50 to 50 degrees.
            waves.arcMoveTo(QRectF(-0.35, -0.45, 0.9, 0.9), -50);
            waves.arcTo(QRectF(-0.35, -0.45, 0.9, 0.9), -50, 100);
            waves.arcMoveTo(QRectF(-0.6, -0.8, 1.6, 1.6), -50);
            waves.arcTo(QRectF(-0.6, -0.8, 1.6, 1.6), -50, 100);
            unite(path, stroke(waves, 0.18));
        }
        break;
    case G::Add:
        unite(path, rect(-0.8, -0.16, 1.6, 0.32));
        unite(path, rect(-0.16, -0.8, 0.32, 1.6));
        break;
    case G::Close:
        unite(path, stroke(line({-0.65, -0.65}, {0.65, 0.65}), 0.3));
        unite(path, stroke(line({-0.65, 0.65}, {0.65, -0.65}), 0.3));
        break;
    case G::Minimise:
        unite(path, rect(-0.7, 0.4, 1.4, 0.3));
        break;
    case G::Centre:
        unite(path, rect(-0.1, -0.9, 0.2, 1.8));
        unite(path, triangle({-1.0, -0.55}, {-0.3, 0}, {-1.0, 0.55}));
        unite(path, triangle({1.0, -0.55}, {0.3, 0}, {1.0, 0.55}));
        break;
    case G::Help: {
        // The question mark comes from a font outline at 100 pixels, which is then centred and
        // scaled into the glyph box.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(100);
        QPainterPath text;
        text.addText(0, 0, font, QStringLiteral("?"));
        const QRectF b = text.boundingRect();
        QTransform fit;
        // One scale for both axes, taken from the tighter of the 1.3 by 1.8 limits, so the mark
        // keeps its shape.
        const qreal scale = std::min(1.3 / b.width(), 1.8 / b.height());
        fit.scale(scale, scale);
        // The translation added last applies to points first, so the outline's centre moves to the
        // origin before scaling.
        fit.translate(-b.center().x(), -b.center().y());
        path = fit.map(text);
        break;
    }
    case G::Eject:
        unite(path, triangle({-0.85, 0.15}, {0, -0.8}, {0.85, 0.15}));
        unite(path, rect(-0.85, 0.42, 1.7, 0.32));
        break;
    case G::Record:
        path.addEllipse(QPointF(0, 0), 0.72, 0.72);
        break;
    case G::Arrow:
        unite(path, stroke(line({-0.85, 0}, {0.3, 0}), 0.3, Qt::FlatCap));
        unite(path, triangle({0.15, -0.6}, {0.95, 0}, {0.15, 0.6}));
        break;
    case G::ArrowUp:
        unite(path, stroke(line({0, 0.85}, {0, -0.3}), 0.3, Qt::FlatCap));
        unite(path, triangle({-0.6, -0.15}, {0, -0.95}, {0.6, -0.15}));
        break;
    case G::ArrowDown:
        unite(path, stroke(line({0, -0.85}, {0, 0.3}), 0.3, Qt::FlatCap));
        unite(path, triangle({-0.6, 0.15}, {0, 0.95}, {0.6, 0.15}));
        break;
    case G::Remove:
        unite(path, rect(-0.8, -0.16, 1.6, 0.32));
        break;
    }
    return path;
}

} // namespace

// Clicks do not take keyboard focus, and WA_Hover makes Qt track hover for this widget.
SkinButton::SkinButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// Delegates to the glyph constructor with NoGlyph, so focus and hover setup live in one place.
SkinButton::SkinButton(const QString& caption, QWidget* parent) : SkinButton(NoGlyph, parent) {
    setText(caption);
}

void SkinButton::setGlyph(Glyph glyph) {
    if (glyph == glyph_)
        return;
    glyph_ = glyph;
    // Geometry is updated because sizeHint adds room when a glyph sits beside text.
    updateGeometry();
    update();
}

void SkinButton::setFlat(bool flat) {
    if (flat == flat_)
        return;
    flat_ = flat;
    update();
}

QSize SkinButton::sizeHint() const {
    const QSize glyphOnly(28, 22);
    // A glyph-only button has a fixed hint whatever its font.
    if (text().isEmpty())
        return glyphOnly;
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text()) + 16;
    // 16 pixels go to caption padding and another 16 to a glyph or a checkable button's LED. A
    // caption advancing 30 pixels, with a glyph, gives 62.
    if (glyph_ != NoGlyph || isCheckable())
        w += 16;
    return QSize(std::max(w, glyphOnly.width()), std::max(22, fm.height() + 8));
}

void SkinButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinButton::paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& c, bool checked) {
    if (glyph == NoGlyph)
        return;
    // The glyph's -1..1 box maps onto a square of the box's shorter side, centred in the box.
    const qreal half = std::min(box.width(), box.height()) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center());
    p.scale(half, half);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Paths are built once per shape (window thread only, like all painting).
    static QHash<int, QPainterPath> cache;
    // The key packs glyph and flag together: glyph n uses 2n unchecked and 2n+1 checked, so no two
    // entries collide.
    const int key = int(glyph) * 2 + (checked ? 1 : 0);
    auto it = cache.find(key);
    // Built on first use; later calls draw the stored path.
    if (it == cache.end())
        it = cache.insert(key, glyphPath(glyph, checked));
    p.drawPath(*it);
    p.restore();
}

void SkinButton::paintEvent(QPaintEvent*) {
    using namespace SkinPalette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const bool enabled = isEnabled();
    const bool latched = isCheckable() && isChecked();
    // A latched checkable button draws as pressed even when the mouse is up.
    const bool pressed = isDown() || latched;
    const bool hover = hover_ && enabled;

    // A flat button shows no cap at rest, only while hovered or pressed.
    if (!flat_ || hover || pressed) {
        if (latched && enabled)
            SkinPainter::drawGlow(p, r.adjusted(1, 1, -1, -1), 3, QColor(kLatched));
        SkinPainter::drawCap(p, r.adjusted(1, 1, -1, -1), 3, hover, pressed, enabled);
    }

    // Ink is chosen by priority: disabled first, then latched, then hover, then the normal glyph
    // colour.
    QColor ink = QColor(kGlyph);
    if (!enabled)
        ink = QColor(kGlyphDisabled);
    else if (latched)
        ink = QColor(kLatched);
    else if (hover)
        ink = QColor(kGlyphHover);
    QColor glyphInk = ink;
    // The Record glyph keeps its own colour, darkened when disabled; the caption still uses ink.
    if (glyph_ == Record)
        glyphInk = enabled ? QColor(kRecord) : QColor(kRecord).darker(220);

    const qreal shift = isDown() ? 0.5 : 0.0; // the face moves a little when pushed
    // The content is inset 3 pixels on each side. The half-pixel shift moves top and bottom alike,
    // so the size stays the same.
    QRectF content = r.adjusted(3, 3 + shift, -3, -3 + shift);
    const bool hasText = !text().isEmpty();

    // A latching caption button carries an LED instead of a glyph.
    if (hasText && glyph_ == NoGlyph && isCheckable()) {
        // The LED's diameter is 38% of the content height, held to 4..7: a 16-pixel content area
        // gives 6.08.
        const qreal d = std::clamp(content.height() * 0.38, 4.0, 7.0);
        const QPointF c(content.left() + 4 + d / 2, content.center().y());
        // The gradient's radius is d while the drawn circle's radius is d/2, so the circle's edge
        // reaches only halfway into the gradient.
        QRadialGradient led(c, d);
        const QColor on = enabled ? QColor(kLatched) : QColor(kGlyphDisabled);
        led.setColorAt(0.0, latched ? on.lighter(140) : QColor(60, 50, 30));
        led.setColorAt(1.0, latched ? on : QColor(30, 26, 18));
        p.setPen(QPen(QColor(kEdgeDark), 1.0));
        p.setBrush(led);
        p.drawEllipse(c, d / 2, d / 2);
        // The caption starts after the LED plus a 6-pixel gap.
        content.setLeft(content.left() + d + 6);
    }

    if (glyph_ != NoGlyph) {
        const qreal side = std::min(content.width(), content.height());
        // Below 16 pixels the glyph takes 80% of the shorter content side, otherwise 62%: a 16 by
        // 16 content area gives 9.92.
        const qreal size = side * (side < 16 ? 0.8 : 0.62); // small buttons give the glyph more room
        QRectF box(0, 0, size, size);
        // Beside text, the glyph centres in a square of the content height at the left, and the
        // caption starts after that square.
        if (hasText)
            box.moveCenter(QPointF(content.left() + side / 2, content.center().y()));
        else
            box.moveCenter(content.center());
        // The checked state chooses the glyph's form, as with the speaker's cross.
        paintGlyph(p, box, glyph_, glyphInk, isChecked());
        if (hasText)
            content.setLeft(content.left() + side);
    }

    if (hasText) {
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        // Too long a caption is cut with an ellipsis rather than clipped mid-letter.
        const QFontMetrics fm(f);
        const QString shown = fm.horizontalAdvance(text()) > content.width()
                                  ? fm.elidedText(text(), Qt::ElideRight, int(content.width()))
                                  : text();
        // TextShowMnemonic draws an '&' marker as an underline on the next letter instead of
        // printing it.
        p.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, shown);
    }
}
