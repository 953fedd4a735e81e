#pragma once

#include <QAbstractSlider>

// The deck's slider: an integer range, horizontal or vertical, drawn as a groove with a ruler and a fader
// cap. Every value set on it is clamped to the range and valueChanged() fires only when the value really
// changes (both from QAbstractSlider). A vertical slider has its maximum at the top, like a mixer fader.
//
// Mouse: a left press on the cap drags it; a left press on the groove moves the cap there and drags from
// it; the release ends the drag (dragFinished()). Values set by the program during a drag do not pull the
// cap from under the mouse, and at the release the value is where the user let go. The right button's
// release is reported (rightButtonReleased()) and changes nothing by itself. Keys: arrows by the single
// step, PageUp/PageDown by the page step, Home/End to the ends; the wheel moves by the single step per
// notch. The hand cursor shows over the cap only.
class DJSlider : public QAbstractSlider {
    Q_OBJECT
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval)
    Q_PROPERTY(bool focusMarkVisible READ focusMarkVisible WRITE setFocusMarkVisible)
public:
    explicit DJSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    explicit DJSlider(QWidget* parent) : DJSlider(Qt::Horizontal, parent) {}

    // Distance between ruler marks in value units; 0 draws marks at the ends and the centre only.
    int tickInterval() const { return tickInterval_; }
    void setTickInterval(int interval);

    // Whether the slider draws its dotted mark while it has the keyboard focus.
    bool focusMarkVisible() const { return focusMark_; }
    void setFocusMarkVisible(bool on);

    // The rectangle of the cap at the current position, in widget coordinates.
    QRect thumbRect() const;
    // The value a point along the groove stands for (clamped to the range).
    int valueAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The right mouse button was released over the slider.
    void rightButtonReleased();
    // A mouse drag ended (the left button was released after pressing on the slider).
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    // Length of the cap along the groove, and the margin the groove keeps at either end.
    int thumbLength() const;
    // Pixel offset of the cap's leading edge for a value.
    int positionOf(int value) const;
    // The span the cap's leading edge can travel, in pixels.
    int travel() const;
    bool vertical() const { return orientation() == Qt::Vertical; }
    void updateCursor(const QPoint& pos);
    // Where the cap is drawn: under the mouse while dragging, whatever the program sets meanwhile.
    int shownPosition() const;

    int tickInterval_ = 0;
    bool focusMark_ = true;
    bool hoverThumb_ = false;
    bool dragging_ = false;
    int grabOffset_ = 0; // where along the cap it was grabbed, so it does not jump under the mouse
    int dragValue_ = 0;  // the value under the mouse during a drag
};
