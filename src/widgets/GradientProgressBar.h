#pragma once

#include <QWidget>

// A progress bar from 0 to 100 drawn as a gradient filling a sunken trough from the left.
class GradientProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool textVisible READ isTextVisible WRITE setTextVisible)
public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;

    explicit GradientProgressBar(QWidget* parent = nullptr);

    int value() const { return value_; }
    // Whether the percentage is written over the bar.
    bool isTextVisible() const { return textVisible_; }
    void setTextVisible(bool on);

    QSize sizeHint() const override { return QSize(200, 16); }
    QSize minimumSizeHint() const override { return QSize(20, 8); }

    // The width in pixels the filled part takes inside a trough of the given inner width.
    static int filledWidth(int value, int innerWidth);

public Q_SLOTS:
    // Clamped to 0..100.
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
    bool textVisible_ = false;
};
