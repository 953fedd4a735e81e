#pragma once

#include <QAbstractButton>

// A drawn button of the skin: a cap with a vector glyph (transport, shell), a text caption, or both.
// Checkable buttons (Piloto, Repetir, mute, AutoMix) glow amber while latched. The hint is the ordinary
// tool-tip; clicked()/toggled() are QAbstractButton's.
class SkinButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(Glyph glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(bool flat READ isFlat WRITE setFlat)
public:
    enum Glyph {
        NoGlyph, // caption only
        Play,
        Pause,
        Stop,
        Previous,
        Next,
        Rewind,
        FastForward,
        Autopilot,
        Repeat,
        Speaker, // crossed out while checked (mute)
        Add,
        Close,
        Minimise,
        Centre,
        Help,
        Eject,
        Record,
        Arrow,     // pointing right
        ArrowUp,   // move up (a list entry)
        ArrowDown, // move down
        Remove,    // a minus: take out of a list
    };
    Q_ENUM(Glyph)

    explicit SkinButton(Glyph glyph = NoGlyph, QWidget* parent = nullptr);
    explicit SkinButton(const QString& caption, QWidget* parent = nullptr);

    Glyph glyph() const { return glyph_; }
    void setGlyph(Glyph glyph);

    // A flat button shows its cap only under the mouse, pressed or latched (the shell's buttons).
    bool isFlat() const { return flat_; }
    void setFlat(bool flat);

    QSize sizeHint() const override;

    // Draws a glyph centred in box, in colour c, with the checked variant where the glyph has one.
    static void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& c, bool checked = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph glyph_;
    bool flat_ = false;
    bool hover_ = false;
};
