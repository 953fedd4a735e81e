#pragma once

#include "widgets/SkinPalette.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A digital LCD readout of a time text ("01:02:05", "00:00:00:00"): seven-segment digits with the unlit
// segments faintly visible, on dark glass. The static painters serve anyone who draws an LCD into a rect
// (the decks' time displays, the seven-segment digits); the widget shows one text and repaints only when
// it changes.
class LcdDisplay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    // Segment bits: a (top), b (upper right), c (lower right), d (bottom), e (lower left), f (upper left),
    // g (middle).
    enum Segment : int { SegA = 1, SegB = 2, SegC = 4, SegD = 8, SegE = 16, SegF = 32, SegG = 64 };

    explicit LcdDisplay(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // Whether the glass panel is drawn behind the digits (off: the parent's background shows).
    void setGlassVisible(bool on);

    QSize sizeHint() const override;

    // The lit segments of a character: '0'..'9', '-', and blank for anything else.
    static int segmentsOf(QChar c);
    // One seven-segment cell filling cell; slant leans the digit right by that fraction of its height.
    static void paintDigit(QPainter& p, const QRectF& cell, int segments, const QColor& lit = SkinPalette::kLcdLit,
                           const QColor& unlit = SkinPalette::kLcdUnlit, qreal slant = 0.0);
    // A whole text of digits, ':', '.', '-' and blanks, scaled to fit r and aligned in it.
    static void paintText(QPainter& p, const QRectF& r, const QString& text, const QColor& lit = SkinPalette::kLcdLit,
                          const QColor& unlit = SkinPalette::kLcdUnlit, Qt::Alignment align = Qt::AlignCenter);
    // The width paintText needs for text at a digit height.
    static qreal textWidth(const QString& text, qreal height);
    // The dark glass behind the digits.
    static void paintGlass(QPainter& p, const QRectF& r);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool glass_ = true;
};
