/*
 * Draws the skin's sunken wells, raised caps, glows, focus marks, panel frames and the program
 * icon with QPainter, and builds a widget palette from the SkinPalette colours. Each drawing
 * function saves the painter on entry and restores it on exit, so the caller's pen, brush and
 * render hints come back unchanged. Outlines go through hairline, which snaps a rectangle onto
 * pixel centres, while some fills use the caller's rectangle as given. programIcon renders
 * drawProgramIcon into transparent pixmaps of several sizes and gathers them in one QIcon.
 */
#include "widgets/SkinPainter.h"

#include "widgets/SkinPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace SkinPainter {

// Floors the origin and adds half a pixel so a 1.0-wide pen covers whole pixels, and takes one off
// the rounded size so the stroke stays inside r. Example: r = (10.3, 4.0, 20.6, 8.0) gives (10.5,
// 4.5, 20.0, 7.0), whose stroke covers pixel columns 10 to 30 and rows 4 to 11, 21 by 8 pixels.
QRectF hairline(const QRectF& r) {
    return QRectF(std::floor(r.left()) + 0.5, std::floor(r.top()) + 0.5, std::round(r.width()) - 1.0,
                  std::round(r.height()) - 1.0);
}

void drawRecess(QPainter& p, const QRectF& r, qreal radius, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF line = hairline(r);
    // Lit lower rim first, then the well one pixel up so only the bottom edge of the rim stays visible.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(SkinPalette::kEdgeLight).darker(160));
    p.drawRoundedRect(r, radius, radius);
    // The gradient runs over r less its bottom pixel: dark at the top, reaching fill by 35 % of
    // the height and slightly lighter at the bottom, which gives the shadowed top.
    const QRectF well = r.adjusted(0, 0, 0, -1);
    QLinearGradient g(well.topLeft(), well.bottomLeft());
    g.setColorAt(0.0, fill.darker(170));
    g.setColorAt(0.35, fill);
    g.setColorAt(1.0, fill.lighter(115));
    p.setBrush(g);
    p.setPen(QPen(QColor(SkinPalette::kEdgeDark), 1.0));
    // The outline sits on the snapped line, also one pixel short, so the rim filled first shows
    // only as a strip below it.
    p.drawRoundedRect(line.adjusted(0, 0, 0, -1), radius, radius);
    p.restore();
}

void drawCap(QPainter& p, const QRectF& r, qreal radius, bool hover, bool pressed, bool enabled) {
    using namespace SkinPalette;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor top = hover ? QColor(kCapHoverTop) : QColor(kCapTop);
    QColor bottom = hover ? QColor(kCapHoverBottom) : QColor(kCapBottom);
    // Pressed replaces the hover colours, and the disabled branch after it replaces both, so a
    // disabled cap looks the same whether hovered or pressed.
    if (pressed) {
        top = QColor(kCapPressedTop);
        bottom = QColor(kCapPressedBottom);
    }
    if (!enabled) {
        top = QColor(kCapTop).darker(150);
        bottom = QColor(kCapBottom).darker(130);
    }
    const QRectF line = hairline(r);
    QLinearGradient g(line.topLeft(), line.bottomLeft());
    g.setColorAt(0.0, top);
    // The stops at 0.5 and 0.52 make an almost hard step at mid-height, from a darkened top colour
    // to a lightened bottom colour, giving the cap its crease.
    g.setColorAt(0.5, top.darker(112));
    g.setColorAt(0.52, bottom.lighter(108));
    g.setColorAt(1.0, bottom);
    p.setBrush(g);
    p.setPen(QPen(QColor(kEdgeDark), 1.0));
    p.drawRoundedRect(line, radius, radius);
    // Rim light along the top, shadow inside the bottom when pushed in.
    const QRectF inner = line.adjusted(1, 1, -1, -1);
    // With the inset 2 pixels or less across, the rim is skipped; otherwise it fades to
    // transparent by half height so only its upper part shows: black at alpha 70 when pressed,
    // white at 46 when enabled or 20 when disabled.
    if (inner.width() > 2 && inner.height() > 2) {
        QColor rim = pressed ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, enabled ? 46 : 20);
        QLinearGradient rg(inner.topLeft(), inner.bottomLeft());
        rg.setColorAt(0.0, rim);
        rg.setColorAt(0.5, Qt::transparent);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(rg), 1.0));
        p.drawRoundedRect(inner, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    }
    p.restore();
}

void drawGlow(QPainter& p, const QRectF& r, qreal radius, const QColor& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Three rings from the outside in: i = 3 draws 2 pixels outside the hairline at alpha 28, i =
    // 2 one pixel out at 56, i = 1 on the hairline at 84, each radius grown by the same offset.
    for (int i = 3; i >= 1; --i) {
        QColor ring = c;
        ring.setAlpha(28 * (4 - i));
        p.setPen(QPen(ring, 1.0));
        const QRectF g = hairline(r).adjusted(-i + 1, -i + 1, i - 1, i - 1);
        p.drawRoundedRect(g, radius + i - 1, radius + i - 1);
    }
    p.restore();
}

void drawFocusMark(QPainter& p, const QRectF& r) {
    p.save();
    // A cosmetic pen of width 0 stays one device pixel wide under any transform, and without
    // antialiasing the dots stay crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(SkinPalette::kAccent), 0, Qt::DotLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(hairline(r));
    p.restore();
}

void drawPanelFrame(QPainter& p, const QRectF& r, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // kPanelDark goes on the outer hairline and kPanelLight one pixel inside it, with a radius one
    // smaller and clamped at zero.
    p.setPen(QPen(QColor(SkinPalette::kPanelDark), 1.0));
    p.drawRoundedRect(hairline(r), radius, radius);
    p.setPen(QPen(QColor(SkinPalette::kPanelLight), 1.0));
    p.drawRoundedRect(hairline(r).adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    p.restore();
}

void drawProgramIcon(QPainter& p, const QRectF& r) {
    using namespace SkinPalette;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Everything scales with the shorter side: at 32 pixels the disc radius is 15.04, the label
    // 6.08, the outline pen 1 (its floor) and the centre dot 1.12; at 16 pixels the dot stays at
    // its 0.8 floor.
    const qreal side = std::min(r.width(), r.height());
    const QPointF c = r.center();
    const qreal disc = side * 0.47;

    QRadialGradient vinyl(c, disc);
    vinyl.setColorAt(0.0, QColor(30, 46, 64));
    vinyl.setColorAt(0.8, QColor(12, 22, 32));
    vinyl.setColorAt(1.0, QColor(4, 9, 15));
    p.setPen(QPen(QColor(kEdgeDark), std::max<qreal>(1.0, side / 48)));
    p.setBrush(vinyl);
    p.drawEllipse(c, disc, disc);

    // Grooves, only where there are pixels enough to show them.
    if (side >= 24) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 26), side / 96));
        for (qreal k : {0.86, 0.74, 0.62, 0.5})
            p.drawEllipse(c, disc * k, disc * k);
    }
    // Sheen across the upper left, as light falls on a record.
    QConicalGradient sheen(c, 135);
    // The conical gradient starts at 135 degrees and is bright at 0 and 1, which meet, and again
    // at 0.5 on the opposite side; it fills 0.96 of the disc so the outline stays uncovered.
    sheen.setColorAt(0.0, QColor(255, 255, 255, 70));
    sheen.setColorAt(0.08, Qt::transparent);
    sheen.setColorAt(0.5, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.58, Qt::transparent);
    sheen.setColorAt(1.0, QColor(255, 255, 255, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawEllipse(c, disc * 0.96, disc * 0.96);

    const qreal label = side * 0.19;
    // The label's gradient centre sits a third of the label radius up and left of the centre, with
    // radius 1.4 times the label, so the light falls off towards the lower right.
    QRadialGradient lit(c - QPointF(label / 3, label / 3), label * 1.4);
    lit.setColorAt(0.0, QColor(180, 240, 255));
    lit.setColorAt(0.5, QColor(kAccent));
    lit.setColorAt(1.0, QColor(kAccentDark));
    p.setBrush(lit);
    p.drawEllipse(c, label, label);
    p.setBrush(QColor(kLatched));
    p.drawEllipse(c, std::max<qreal>(0.8, side * 0.035), std::max<qreal>(0.8, side * 0.035));
    p.restore();
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new QPixmap's contents are undefined, so it is cleared to transparent first; end()
        // finishes painting before the pixmap is handed to the icon.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        drawProgramIcon(p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPalette windowPalette() {
    using namespace SkinPalette;
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(kWindow));
    pal.setColor(QPalette::WindowText, QColor(kText));
    pal.setColor(QPalette::Base, QColor(kRecess));
    pal.setColor(QPalette::AlternateBase, QColor(kPanelDark));
    pal.setColor(QPalette::Text, QColor(kGlyph));
    pal.setColor(QPalette::Button, QColor(kPanel));
    pal.setColor(QPalette::ButtonText, QColor(kGlyph));
    pal.setColor(QPalette::BrightText, QColor(kLatched));
    pal.setColor(QPalette::Highlight, QColor(kAccentDark));
    pal.setColor(QPalette::HighlightedText, QColor(kText));
    pal.setColor(QPalette::Light, QColor(kEdgeLight));
    pal.setColor(QPalette::Midlight, QColor(kPanelLight));
    pal.setColor(QPalette::Mid, QColor(kPanel));
    pal.setColor(QPalette::Dark, QColor(kPanelDark));
    pal.setColor(QPalette::Shadow, QColor(kEdgeDark));
    pal.setColor(QPalette::ToolTipBase, QColor(kHint));
    pal.setColor(QPalette::ToolTipText, QColor(kText));
    pal.setColor(QPalette::PlaceholderText, QColor(kGlyphDisabled));
    // Links stand out on the dark window as the lit accents do; the default dark blue is barely readable.
    pal.setColor(QPalette::Link, QColor(kAccent));
    pal.setColor(QPalette::LinkVisited, QColor(kAccent));
    // setColor without a group sets every colour group, so the disabled text colours must come
    // after the roles above or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(kGlyphDisabled));
    return pal;
}

} // namespace SkinPainter
