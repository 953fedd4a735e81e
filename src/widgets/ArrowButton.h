/*
 * Declares the toggle's direction as a Qt property and enum, plus the hover flag that the enter
 * and leave handlers keep for painting.
 */
#pragma once

#include <QAbstractButton>

// A small drawn button with a chevron that points up or down (the lower-panel toggle).
class ArrowButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(Direction direction READ direction WRITE setDirection)
public:
    enum Direction { Up, Down };
    Q_ENUM(Direction)

    explicit ArrowButton(Direction direction = Down, QWidget* parent = nullptr);
    // Built from just a parent, the button points down.
    explicit ArrowButton(QWidget* parent) : ArrowButton(Down, parent) {}

    Direction direction() const { return direction_; }
    void setDirection(Direction direction);

    // The preferred size is 22 by 16, whatever the direction.
    QSize sizeHint() const override { return QSize(22, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Direction direction_;
    bool hover_ = false;
};
