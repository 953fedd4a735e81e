// Renders every drawn control on the window's background into one picture, to look at the skin as a whole.
// Usage: widgets_gallery [output.png]  (a second picture at twice the pixel density is written beside it).

#include "widgets/ArrowButton.h"
#include "widgets/DJSlider.h"
#include "widgets/FolderTree.h"
#include "widgets/GradientProgressBar.h"
#include "widgets/LcdDisplay.h"
#include "widgets/SevenSegmentDigit.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPainter.h"
#include "widgets/SkinPalette.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace {

// Every control is parented to this widget. It paints the window colour first, then one panel
// frame per rect in frames, in list order. Qt paints the children afterwards, so the controls sit
// on top of the frames.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;
    // Filled by deck and main before rendering, and read again on every paint.
    QList<QRect> frames;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(SkinPalette::kWindow));
        for (const QRect& r : frames)
            SkinPainter::drawPanelFrame(p, r, 4);
    }
};

// Makes a bold, 11-pixel, white label owned by parent. Vertical centring is always OR'd in, so
// callers pass only the horizontal alignment.
QLabel* label(QWidget* parent, const QString& text, QRect r, Qt::Alignment align = Qt::AlignLeft) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white"));
    l->setAlignment(align | Qt::AlignVCenter);
    l->setGeometry(r);
    return l;
}

// Builds one deck panel whose left edge is x0. n picks one of two preset states (1 or 2), so the
// picture shows checked and unchecked, enabled and disabled, and focused looks side by side.
// percent is the position slider's value.
void deck(Backdrop* w, int x0, int n, int percent) {
    // The frame spans x0 to x0+305, so decks at 5 and 320 leave a 10-pixel gap between them.
    w->frames.append(QRect(x0, 45, 305, 280));
    label(w, QStringLiteral("Reproduciendo"), QRect(x0 + 10, 52, 150, 14));
    label(w, QStringLiteral("00:04:12"), QRect(x0 + 230, 52, 65, 14), Qt::AlignRight);
    label(w, n == 1 ? QStringLiteral("Noche de Ronda") : QStringLiteral("Cielito Lindo"), QRect(x0 + 10, 68, 285, 14),
          Qt::AlignHCenter);
    auto* lcd = new LcdDisplay(w);
    lcd->setText(n == 1 ? QStringLiteral("00:01:37:42") : QStringLiteral("00:03:05:10"));
    lcd->setGeometry(x0 + 10, 88, 150, 30);
    auto* dur = new LcdDisplay(w);
    dur->setText(QStringLiteral("01:02:05"));
    dur->setGeometry(x0 + 166, 88, 90, 30);

    // The deck's own small time display size.
    auto* small = new LcdDisplay(w);
    small->setText(QStringLiteral("00:01:37:42"));
    small->setGeometry(x0 + 110, 289, 73, 17);
    // Only deck 1 shows this display; deck 2 still creates it, hidden.
    small->setVisible(n == 1);

    auto* pos = new DJSlider(Qt::Horizontal, w);
    // With a 0 to 100 range, percent is the value as is, and ticks every 10 give ten intervals.
    pos->setRange(0, 100);
    pos->setValue(percent);
    pos->setTickInterval(10);
    pos->setGeometry(x0 + 10, 126, 250, 22);

    const SkinButton::Glyph transport[] = {SkinButton::Previous, SkinButton::Rewind, SkinButton::Play,
                                           SkinButton::Pause,    SkinButton::Stop,   SkinButton::FastForward,
                                           SkinButton::Next};
    // The buttons are 30 wide and stepped 32 apart, so the seventh ends at x0+10+6*32+30 = x0+232,
    // clear of the pitch slider at x0+230 only by row height.
    int x = x0 + 10;
    for (SkinButton::Glyph g : transport) {
        auto* b = new SkinButton(g, w);
        b->setGeometry(x, 156, 30, 24);
        // Pause is checkable on both decks but enabled only on deck 1, so the disabled look
        // appears once.
        if (g == SkinButton::Pause) {
            b->setCheckable(true);
            b->setEnabled(n == 1);
        }
        x += 32;
    }
    auto* piloto = new SkinButton(SkinButton::Autopilot, w);
    piloto->setCheckable(true);
    piloto->setChecked(true);
    piloto->setGeometry(x0 + 10, 188, 30, 24);
    auto* repetir = new SkinButton(SkinButton::Repeat, w);
    repetir->setCheckable(true);
    repetir->setChecked(n == 2);
    repetir->setGeometry(x0 + 42, 188, 30, 24);
    auto* agregar = new SkinButton(SkinButton::Add, w);
    agregar->setGeometry(x0 + 74, 188, 30, 24);
    auto* eject = new SkinButton(SkinButton::Eject, w);
    eject->setGeometry(x0 + 106, 188, 30, 24);
    auto* mute = new SkinButton(SkinButton::Speaker, w);
    mute->setCheckable(true);
    mute->setChecked(n == 2);
    mute->setGeometry(x0 + 138, 188, 30, 24);
    // A text caption instead of a glyph, hence the 40-pixel width.
    auto* m = new SkinButton(QStringLiteral("M"), w);
    m->setCheckable(true);
    m->setGeometry(x0 + 170, 188, 40, 24);

    auto* pitch = new DJSlider(Qt::Vertical, w);
    // A range of -500 to 500 with ticks every 100 gives ten intervals; the value matches the label
    // below, "120f" or "-60f".
    pitch->setRange(-500, 500);
    pitch->setValue(n == 1 ? 120 : -60);
    pitch->setTickInterval(100);
    pitch->setGeometry(x0 + 230, 150, 26, 140);
    auto* pitchC = new SkinButton(SkinButton::Centre, w);
    pitchC->setGeometry(x0 + 230, 294, 26, 20);
    label(w, n == 1 ? QStringLiteral("120f") : QStringLiteral("-60f"), QRect(x0 + 190, 294, 36, 20), Qt::AlignRight);
    auto* vol = new DJSlider(Qt::Vertical, w);
    vol->setRange(0, 100);
    vol->setValue(n == 1 ? 100 : 65);
    vol->setTickInterval(10);
    vol->setGeometry(x0 + 268, 150, 26, 164);
    // Focus is asked only for deck 2's volume slider.
    if (n == 2) {
        vol->setFocus();
    }

    auto* progress = new GradientProgressBar(w);
    // Deck 1 shows 50 with no text and deck 2 shows 85 with its text.
    progress->setValue(n == 1 ? 50 : 85);
    progress->setTextVisible(n == 2);
    progress->setGeometry(x0 + 10, 224, 192, 14);
    auto* record = new SkinButton(SkinButton::Record, w);
    record->setGeometry(x0 + 10, 248, 30, 24);
    auto* arrow = new SkinButton(SkinButton::Arrow, w);
    arrow->setGeometry(x0 + 42, 248, 30, 24);
    auto* help = new SkinButton(SkinButton::Help, w);
    help->setGeometry(x0 + 74, 248, 30, 24);
    // Three 18-pixel buttons stacked 20 apart, at y 216, 236 and 256.
    int ay = 216;
    for (SkinButton::Glyph g : {SkinButton::ArrowUp, SkinButton::ArrowDown, SkinButton::Remove}) {
        auto* b = new SkinButton(g, w);
        b->setGeometry(x0 + 210, ay, 18, 18);
        ay += 20;
    }
    auto* automix = new SkinButton(QStringLiteral("AutoMix"), w);
    automix->setCheckable(true);
    automix->setChecked(n == 1);
    automix->setGeometry(x0 + 110, 248, 90, 24);
    // A glyph together with a caption, to show both drawn in one button.
    auto* play = new SkinButton(SkinButton::Play, w);
    play->setText(QStringLiteral("Play"));
    play->setGeometry(x0 + 10, 284, 95, 26);
}

} // namespace

// Builds the whole scene on one Backdrop, renders it offscreen at pixel ratios 1 and 2, and writes
// a three-times zoom of one corner.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/widgets-gallery.png");

    auto* w = new Backdrop;
    w->resize(630, 560);
    // The widget never appears on screen; render paints it straight into the images.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    deck(w, 5, 1, 38);
    deck(w, 320, 2, 72);

    // Shell buttons along the top.
    const SkinButton::Glyph shell[] = {SkinButton::Help, SkinButton::Centre, SkinButton::Minimise, SkinButton::Close};
    // 630 - 96 - 8 = 526, so the four buttons sit at 526, 550, 574 and 598, and the last ends at
    // 620.
    int x = 630 - 4 * 24 - 8;
    for (SkinButton::Glyph g : shell) {
        auto* b = new SkinButton(g, w);
        // Every shell button except Close is flat.
        b->setFlat(g != SkinButton::Close);
        b->setGeometry(x, 8, 22, 20);
        x += 24;
    }
    auto* up = new ArrowButton(ArrowButton::Up, w);
    up->setGeometry(10, 8, 22, 16);
    auto* down = new ArrowButton(ArrowButton::Down, w);
    down->setGeometry(36, 8, 22, 16);
    label(w, QStringLiteral("Sonaro 2.65"), QRect(200, 4, 230, 22), Qt::AlignHCenter);
    // The program icon at a few sizes.
    int ix = 70;
    // Icons of 16, 24 and 32 pixels start at x 70, 92 and 122, with 6-pixel gaps between them.
    for (int size : {16, 24, 32}) {
        auto* icon = new QLabel(w);
        icon->setPixmap(SkinPainter::programIcon().pixmap(size, size));
        icon->setGeometry(ix, 4, size, size);
        ix += size + 6;
    }

    // Crossfader between the decks.
    auto* mix = new DJSlider(Qt::Horizontal, w);
    mix->setRange(-100, 100);
    mix->setValue(40);
    mix->setTickInterval(10);
    // Spans 215 to 415, centred on 315, the middle of the 630-pixel width.
    mix->setGeometry(215, 333, 200, 24);

    // Equaliser bands and the CD digits below.
    w->frames.append(QRect(5, 362, 400, 190));
    const char* bands[] = {"2K", "4K", "6K", "8K", "10K", "12K", "14K", "16K", "18K", "20K"};
    // Indexed together with bands; each value lies inside the sliders' -100 to 100 range.
    const int values[] = {30, 50, 20, 0, -10, -30, -10, 10, 40, 60};
    for (int i = 0; i < 10; ++i) {
        auto* s = new DJSlider(Qt::Vertical, w);
        s->setRange(-100, 100);
        s->setSingleStep(10);
        s->setTickInterval(20);
        s->setValue(values[i]);
        // Slider centre 15+12 and label centre 9+18 both give 27 + i*30, so each label is centred
        // under its slider.
        s->setGeometry(15 + i * 30, 372, 24, 150);
        label(w, QString::fromLatin1(bands[i]), QRect(9 + i * 30, 526, 36, 16), Qt::AlignHCenter);
    }
    auto* tree = new FolderTree(w);
    tree->setGeometry(415, 362, 210, 190);
    // The tree selects the running user's home folder, so its contents differ from one machine to
    // another.
    tree->selectFolder(QDir::homePath());

    // CD digits: track 07, elapsed 0:03:41.
    const int digits[] = {0, 7, -1, 0, 3, 4, 1};
    // Digits are 13 apart; -1 is a separator slot that is hidden and advances only 6. Trace: 322,
    // 335, 348 (hidden), 354, 367, 380 and 393, with the last ending at 405, the frame's right
    // edge.
    int dx = 322;
    for (int d : digits) {
        auto* sd = new SevenSegmentDigit(w);
        sd->setValue(d);
        sd->setGeometry(dx, 372, 12, 22);
        dx += d == -1 ? 6 : 13;
        if (d == -1)
            sd->hide();
    }

    for (qreal dpr : {1.0, 2.0}) {
        // The image is sized in device pixels, 1260x1120 at ratio 2. setDevicePixelRatio lets
        // render keep using the 630x560 logical layout.
        QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // QImage contents are undefined until filled, and black shows any pixel the render leaves
        // untouched.
        image.fill(Qt::black);
        w->render(&image);
        QString path = out;
        if (dpr > 1)
            path.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        if (!image.save(path))
            return 1;
        if (dpr == 1.0) {
            // A close look at single pixels: part of deck 1 blown up three times.
            const QImage crop = image.copy(QRect(10, 170, 300, 150));
            // FastTransformation scales without smoothing, so each source pixel becomes a sharp
            // 3x3 block: 300x150 becomes 900x450.
            crop.scaled(crop.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(QString(out).replace(QStringLiteral(".png"), QStringLiteral("-zoom.png")));
        }
    }
    // Deleting the parent also deletes every control created on it.
    delete w;
    return 0;
}
