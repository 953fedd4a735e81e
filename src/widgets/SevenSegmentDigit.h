#pragma once

#include <QWidget>

// One decimal digit drawn as seven segments on a small LCD glass (the CD player's track and time digits).
class SevenSegmentDigit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
public:
    static constexpr int kBlank = -1;

    explicit SevenSegmentDigit(QWidget* parent = nullptr);

    // 0 to 9; anything else shows a blank digit (kBlank).
    int value() const { return value_; }
    void setValue(int value);
    // The digit of a character as a formatted number gives it ('0'..'9'); other characters blank it.
    void setCharacter(QChar c);

    void setGlassVisible(bool on);

    QSize sizeHint() const override { return QSize(18, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
    bool glass_ = true;
};
