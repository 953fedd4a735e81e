#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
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

// The program's icon (a record with a lit label), drawn at the usual icon sizes: window, task bar, tray.
QIcon programIcon();
// The icon's drawing into r, for any size.
void drawProgramIcon(QPainter& p, const QRectF& r);

// A palette in the skin's colours for ordinary widgets (labels, lists, check boxes), with hints on red 200.
QPalette windowPalette();

// The rectangle of a one-pixel line drawn around r, snapped to pixel centres.
QRectF hairline(const QRectF& r);

} // namespace SkinPainter
