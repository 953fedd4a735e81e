#include "widgets/SkinPainter.h"

#include "widgets/SkinPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace SkinPainter {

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
    const QRectF well = r.adjusted(0, 0, 0, -1);
    QLinearGradient g(well.topLeft(), well.bottomLeft());
    g.setColorAt(0.0, fill.darker(170));
    g.setColorAt(0.35, fill);
    g.setColorAt(1.0, fill.lighter(115));
    p.setBrush(g);
    p.setPen(QPen(QColor(SkinPalette::kEdgeDark), 1.0));
    p.drawRoundedRect(line.adjusted(0, 0, 0, -1), radius, radius);
    p.restore();
}

void drawCap(QPainter& p, const QRectF& r, qreal radius, bool hover, bool pressed, bool enabled) {
    using namespace SkinPalette;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor top = hover ? QColor(kCapHoverTop) : QColor(kCapTop);
    QColor bottom = hover ? QColor(kCapHoverBottom) : QColor(kCapBottom);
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
    g.setColorAt(0.5, top.darker(112));
    g.setColorAt(0.52, bottom.lighter(108));
    g.setColorAt(1.0, bottom);
    p.setBrush(g);
    p.setPen(QPen(QColor(kEdgeDark), 1.0));
    p.drawRoundedRect(line, radius, radius);
    // Rim light along the top, shadow inside the bottom when pushed in.
    const QRectF inner = line.adjusted(1, 1, -1, -1);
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
    p.setPen(QPen(QColor(SkinPalette::kPanelDark), 1.0));
    p.drawRoundedRect(hairline(r), radius, radius);
    p.setPen(QPen(QColor(SkinPalette::kPanelLight), 1.0));
    p.drawRoundedRect(hairline(r).adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    p.restore();
}

} // namespace SkinPainter
