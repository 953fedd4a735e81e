#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The frame and bevel drawing shared by the drawn controls. Every rectangle is in logical pixels; lines
// are placed on pixel centres so they stay one device pixel sharp at any device pixel ratio.
namespace SkinPainter {

// A sunken well (slider groove, LCD glass, progress trough): dark fill, shadowed top, lit bottom edge.
void drawRecess(QPainter& p, const QRectF& r, qreal radius, const QColor& fill);

// A raised cap (button face, slider thumb): vertical gradient with a light top rim and a dark outline.
// pressed turns the gradient over so the cap looks pushed in.
void drawCap(QPainter& p, const QRectF& r, qreal radius, bool hover, bool pressed, bool enabled = true);

// A soft glow of colour c around r, for latched buttons and lit parts.
void drawGlow(QPainter& p, const QRectF& r, qreal radius, const QColor& c);

// The dotted focus mark drawn inside r.
void drawFocusMark(QPainter& p, const QRectF& r);

// A panel frame: the outer light line and the inner dark line of a group on the window.
void drawPanelFrame(QPainter& p, const QRectF& r, qreal radius);

// The rectangle of a one-pixel line drawn around r, snapped to pixel centres.
QRectF hairline(const QRectF& r);

} // namespace SkinPainter
