/*
 * Builds the main window's widgets in code at fixed pixel positions. Each deck gets a grouping
 * panel holding labels, buttons, sliders, an LCD and a playlist view, and their pointers are
 * stored in the TDJPlayer; the mixer faders go on a separate page. Object names take the form base
 * plus deck number, and coverPlaylist2 relies on this to find deck 1's panel again. coverPlaylist2
 * needs both decks built, since it moves deck 1's list and buttons over deck 2's and hides deck
 * 2's. paintMainWindowFrame draws the deck frames at the panels' own origins.
 */
#include "decks/DeckLayout.h"

#include "engine/EngineControl.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistView.h"
#include "widgets/DJSlider.h"
#include "widgets/LcdDisplay.h"
#include "widgets/SkinButton.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <array>

namespace {

// For example, named("sPos", 2) gives "sPos2".
QString named(const char* base, int deck) { return QString::fromLatin1(base) + QString::number(deck); }

// The status label takes what the longest status text ("Archivo no encontrado") needs; the length keeps the rest.
constexpr int kStatusWidth = 141;

// Vertical centring is always added to the alignment the caller gives.
QLabel* label(QWidget* parent, const QString& name, const QRect& r, Qt::Alignment align, bool italic = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f(QStringLiteral("DejaVu Sans"), 8, QFont::Bold, italic);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

SkinButton* button(QWidget* parent, const QString& name, SkinButton::Glyph glyph, const QRect& r, const QString& hint,
                   bool checkable = false) {
    auto* b = new SkinButton(glyph, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    return b;
}

// Unlike button, it shows text instead of a glyph, in a smaller bold font.
SkinButton* captionButton(QWidget* parent, const QString& name, const QString& caption, const QRect& r,
                          const QString& hint, bool checkable) {
    auto* b = new SkinButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    QFont f(QStringLiteral("DejaVu Sans"), 6, QFont::Bold);
    b->setFont(f);
    return b;
}

// The page step equals the single step, so a page key moves the slider as far as an arrow key
// does, unless a caller changes it afterwards.
DJSlider* slider(QWidget* parent, const QString& name, Qt::Orientation o, const QRect& r, int min, int max, int value,
                 int step, const QString& hint) {
    auto* s = new DJSlider(o, parent);
    s->setObjectName(name);
    s->setGeometry(r);
    s->setRange(min, max);
    s->setValue(value);
    s->setSingleStep(step);
    s->setPageStep(step);
    s->setToolTip(hint);
    return s;
}

} // namespace

namespace {

// A panel that only groups: assistive tools (and tests) find each deck's controls under "Player 1" or
// "Player 2". It paints nothing, so the window's frames show through, and it leaves clicks to the window.
QWidget* groupPanel(QWidget* parent, const QString& name, const QString& accessibleName, const QRect& r) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAccessibleName(accessibleName);
    panel->setGeometry(r);
    return panel;
}

} // namespace

void buildDeckControls(QWidget* window, TDJPlayer& d, int deck, EngineControl* engine, PlaylistModel* model) {
    // Both decks share y0 and differ only in x; paintMainWindowFrame starts the deck frames at
    // these same points.
    const int x0 = deck == 1 ? 5 : 320; // the deck's frame
    const int y0 = 45;
    const QString n = QString::number(deck);
    QWidget* w = groupPanel(window, named("pnPlayer", deck), QStringLiteral("Player ") + n, QRect(x0, y0, 302, 280));
    // From here on, geometry is relative to the panel w, not to the window.
    auto at = [&](int x, int y, int width, int height) { return QRect(x, y, width, height); };

    d.deck = deck;
    d.xp = engine;
    // PosTiempo is in window coordinates; the LCD below subtracts the panel origin, so both decks
    // place it at the same spot inside their panels.
    d.PosTiempo = deck == 1 ? QPoint(10, 100) : QPoint(325, 100);

    d.lTitulo = label(w, named("lTitulo", deck), at(6, 6, 230, 16), Qt::AlignHCenter);
    d.lArtista = label(w, named("lArtista", deck), at(6, 22, 230, 14), Qt::AlignRight, true);
    d.lBpm = label(w, named("lBpm", deck), at(6, 38, 120, 14), Qt::AlignLeft);
    d.lBpm->setToolTip(QStringLiteral("Tempo del Player ") + n);
    d.lGanancia = label(w, named("lGanancia", deck), at(128, 38, 100, 14), Qt::AlignLeft);
    d.lGanancia->setToolTip(QStringLiteral("Ganancia que iguala el volumen de la canción del Player ") + n);
    // lEstado and lDur share one 197-pixel strip that starts at x 77. With kStatusWidth 141, the
    // duration label starts at x 218, is 56 wide and ends at 274.
    d.lEstado = label(w, named("lEstado", deck), at(77, 55, kStatusWidth, 14), Qt::AlignLeft);
    d.lEstado->setText(QStringLiteral("Listo"));
    d.lEstado->setToolTip(QStringLiteral("Estado del Player ") + n);
    d.lDur = label(w, named("lDur", deck), at(77 + kStatusWidth, 55, 197 - kStatusWidth, 14), Qt::AlignRight);
    d.lDur->setText(QStringLiteral("00:00:00"));
    d.lDur->setToolTip(QStringLiteral("Duración de la canción"));

    d.Lcd = new LcdDisplay(w);
    d.Lcd->setObjectName(named("Lcd", deck));
    // For deck 1, (10,100) minus (5,45) gives (5,55); growing the 69 by 13 box by 2 on each side
    // makes it x 3, y 53, 73 by 17.
    d.Lcd->setGeometry(QRect(d.PosTiempo - QPoint(x0, y0), QSize(69, 13)).adjusted(-2, -2, 2, 2));
    d.Lcd->setText(d.Tiempo);

    d.sPos = slider(w, named("sPos", deck), Qt::Horizontal, at(6, 74, 262, 18), 0, 100, 0, 1,
                    QStringLiteral("Posición del Player ") + n);
    d.sPos->setEnabled(false);

    const int by = 96, bw = 25, bh = 22;
    int bx = 6;
    // Each call hands out the current slot and moves 27 pixels right, so the seven transport
    // buttons land at x 6, 33, 60, 87, 114, 141 and 168.
    auto next = [&] {
        const QRect r = at(bx, by, bw, bh);
        bx += bw + 2;
        return r;
    };
    d.sbPrior = button(w, named("sbPrior", deck), SkinButton::Previous, next(), QStringLiteral("Canción anterior"));
    d.sbRewind = button(w, named("sbRewind", deck), SkinButton::Rewind, next(), QStringLiteral("Retroceder 5%"));
    d.sbPlay = button(w, named("sbPlay", deck), SkinButton::Play, next(), QStringLiteral("Reproducir"));
    d.sbPausa = button(w, named("sbPausa", deck), SkinButton::Pause, next(), QStringLiteral("Pausa"), true);
    d.sbStop = button(w, named("sbStop", deck), SkinButton::Stop, next(), QStringLiteral("Detener"));
    d.sbFF = button(w, named("sbFF", deck), SkinButton::FastForward, next(), QStringLiteral("Avanzar 5%"));
    d.sbNext = button(w, named("sbNext", deck), SkinButton::Next, next(), QStringLiteral("Siguiente canción"));
    // A 6-pixel gap separates the two toggles from the transport row, which puts Piloto at x 201
    // and Repetir at 228.
    bx += 6;
    d.sbPiloto = button(w, named("sbPiloto", deck), SkinButton::Autopilot, next(), QStringLiteral("Piloto ") + n, true);
    d.sbRepetir = button(w, named("sbRepetir", deck), SkinButton::Repeat, next(), QStringLiteral("Repetir"), true);
    // These four start disabled, as does sPos above; nothing in this builder enables them.
    for (SkinButton* b : {d.sbPausa, d.sbStop, d.sbRewind, d.sbFF})
        b->setEnabled(false);

    // Range -500 to 500 in steps of 10, with a tick every 100, starting at 0.
    d.sPitch = slider(w, named("sPitch", deck), Qt::Vertical, at(276, 4, 22, 96), -500, 500, 0, 10,
                      QStringLiteral("Pitch ") + n);
    d.sPitch->setTickInterval(100);
    d.lPitch = label(w, named("lPitch", deck), at(264, 100, 40, 12), Qt::AlignHCenter);
    d.lPitch->setText(QStringLiteral("0f"));
    d.sbPitchC = button(w, named("sbPitchC", deck), SkinButton::Centre, at(279, 113, 16, 14),
                        QStringLiteral("Pitch a cero"));
    // Key lock and sync sit beside the pitch slider they act on.
    d.sbKey = captionButton(w, named("sbKey", deck), QStringLiteral("KEY"), at(238, 4, 34, 15),
                            QStringLiteral("Bloqueo de tonalidad: el pitch cambia el tempo sin cambiar el tono"), true);
    d.sbKey->setAccessibleName(QStringLiteral("Bloqueo de tonalidad ") + n);
    d.sbSync = captionButton(w, named("sbSync", deck), QStringLiteral("SYNC"), at(238, 21, 34, 15),
                             QStringLiteral("Iguala el tempo y el compás al otro plato"), false);
    d.sbSync->setAccessibleName(QStringLiteral("Sincronizar ") + n);

    d.lvLista = new PlaylistView(w);
    d.lvLista->setObjectName(named("lvLista", deck));
    d.lvLista->setAccessibleName(QStringLiteral("Lista Player ") + n);
    d.lvLista->setPlaylistModel(model);
    d.lvLista->setGeometry(at(5, 128, 271, 148));
    // Column 0 takes 257 of the view's 271 pixels; coverPlaylist2 restores the same 257 when it
    // shrinks the list back.
    d.lvLista->header()->resizeSection(0, 257);
    d.lista = model;

    // The list-editing buttons stack in a column at x 280, right of the list, 22 pixels apart.
    const int cx = 280;
    d.sbAgregar = button(w, named("sbAgregar", deck), SkinButton::Add, at(cx, 136, 20, 18),
                         QStringLiteral("Agregar"));
    d.sbEliminar = button(w, named("sbEliminar", deck), SkinButton::Close, at(cx, 158, 20, 18),
                          QStringLiteral("Eliminar"));
    d.sbArriba = button(w, named("sbArriba", deck), SkinButton::ArrowUp, at(cx, 180, 20, 18), QStringLiteral("Subir"));
    d.sbAbajo = button(w, named("sbAbajo", deck), SkinButton::ArrowDown, at(cx, 202, 20, 18), QStringLiteral("Bajar"));
}

void coverPlaylist2(TDJPlayer& one, TDJPlayer& two, bool cover) {
    // Only deck 1's list and its four editing buttons are moved; deck 2's widgets only change
    // visibility.
    PlaylistView* list = one.lvLista;
    const std::array<SkinButton*, 4> buttons1 = {one.sbAgregar, one.sbEliminar, one.sbArriba, one.sbAbajo};
    const std::array<SkinButton*, 4> buttons2 = {two.sbAgregar, two.sbEliminar, two.sbArriba, two.sbAbajo};
    // Found by object name from the window, because the list may already sit on the window rather
    // than on panel1.
    QWidget* panel1 = list->window()->findChild<QWidget*>(named("pnPlayer", one.deck));
    // Deck 2's list is not moved here, so its parent is taken as deck 2's panel.
    QWidget* panel2 = two.lvLista->parentWidget();
    // Reparenting hides the list and takes focus from it, so focus is noted now and given back at
    // the end.
    const bool focused = list->hasFocus();
    // Deck 1's panel is as wide as the deck: the covering list and the buttons it moves sit on the window.
    QWidget* home = panel1 != nullptr && panel2 != nullptr ? panel1->parentWidget() : nullptr;
    // Each branch runs only when the list is in the other place, so a repeated call with the same
    // value only redoes the sizes and visibility below. When either panel is missing, home is null
    // and neither branch runs.
    if (home != nullptr && cover && list->parentWidget() == panel1) {
        // Adding the panel's position turns panel-relative geometry into window geometry: the list
        // at x 5 in panel1, which sits at x 5, lands at window x 10.
        const QRect at = list->geometry().translated(panel1->pos());
        list->setParent(home);
        list->setGeometry(at);
        for (std::size_t i = 0; i < buttons1.size(); ++i) {
            buttons1[i]->setParent(home);
            // Each deck 1 button takes the window position of its deck 2 counterpart, so it ends
            // up beside the right edge of the widened list.
            buttons1[i]->setGeometry(buttons2[i]->geometry().translated(panel2->pos()));
        }
    } else if (home != nullptr && !cover && list->parentWidget() == home) {
        const QRect at = list->geometry().translated(-panel1->pos());
        list->setParent(panel1);
        list->setGeometry(at);
        for (std::size_t i = 0; i < buttons1.size(); ++i) {
            buttons1[i]->setParent(panel1);
            // Deck 2's panel-relative geometry equals deck 1's own, so each button returns to
            // where buildDeckControls first put it.
            buttons1[i]->setGeometry(buttons2[i]->geometry()); // both panels are laid out alike
        }
    }
    // Once the list is on the window at x 10, a width of 586 takes it to 596, just short of the
    // moved buttons at 320 + 280 = 600.
    list->resize(cover ? 586 : 271, list->height());
    list->header()->resizeSection(0, cover ? 500 : 257);
    two.lvLista->setVisible(!cover);
    for (std::size_t i = 0; i < buttons1.size(); ++i) {
        buttons2[i]->setVisible(!cover);
        // show() is needed because setParent leaves a widget hidden. raise() puts it above deck
        // 2's panel, a sibling created later that would otherwise stack on top.
        buttons1[i]->show();
        buttons1[i]->raise();
    }
    list->show();
    list->raise();
    if (focused)
        list->setFocus();
}

MixerControls buildMixerControls(QWidget* page, TDJPlayer& deck1, TDJPlayer& deck2) {
    MixerControls m;
    const int h = 150;
    // Each deck's fader and mute, with their "Player N" caption, grouped under that name; the groups stay
    // clear of the crossfader so its clicks are its own.
    for (TDJPlayer* d : {&deck1, &deck2}) {
        const QString n = QString::number(d->deck);
        QWidget* group = groupPanel(page, named("pnVolumen", d->deck), QStringLiteral("Player ") + n,
                                    QRect(d->deck == 1 ? 20 : 420, -2, 66, h + 12));
        QLabel* caption = label(group, QString(), QRect(0, 0, 66, 12), Qt::AlignHCenter);
        caption->setText(QStringLiteral("Player ") + n);
        d->sVol = slider(group, named("sVol", d->deck), Qt::Vertical, QRect(20, 14, 26, h - 28), 0, 100, 100, 10,
                         QStringLiteral("Volumen Player ") + n);
        d->sbMute = button(group, named("sbMute", d->deck), SkinButton::Speaker, QRect(20, h - 10, 26, 20),
                           QStringLiteral("Silencio (mute)"), true);
    }
    for (DJSlider* s : {deck1.sVol, deck2.sVol})
        s->setTickInterval(10);
    m.sMix = slider(page, QStringLiteral("sMix"), Qt::Horizontal, QRect(90, 60, 326, 24), -100, 100, 0, 10,
                    QStringLiteral("Mezcla manual"));
    m.sMix->setTickInterval(50);
    // At x 243 and 20 wide, its centre at 253 lines up with the crossfader's centre, 90 + 326 / 2.
    m.sbMixC = button(page, QStringLiteral("sbMixC"), SkinButton::Centre, QRect(243, 88, 20, 16), QString());
    // Starts at full scale. The page step of 6554 set next is about a tenth of 65535, while the
    // single step stays at 100.
    m.sMasterVol = slider(page, QStringLiteral("sMasterVol"), Qt::Vertical, QRect(540, 12, 26, h - 28), 0, 65535,
                          65535, 100, QStringLiteral("Volumen maestro"));
    m.sMasterVol->setPageStep(6554);
    m.sbMixC->setAccessibleName(QStringLiteral("Centrar mezcla")); // it has no hint to be named from
    for (const auto& [text, r] : {std::pair{"Maestro", QRect(520, 0, 66, 12)}, std::pair{"Mezcla", QRect(220, 46, 66, 12)}}) {
        QLabel* l = label(page, QString(), r.translated(0, -2), Qt::AlignHCenter);
        l->setText(QString::fromUtf8(text));
        // Sends the caption label behind its sibling controls so the controls stay above it.
        l->lower();
    }
    m.sbAutoMix = new SkinButton(QStringLiteral("AutoMix"), page);
    m.sbAutoMix->setObjectName(QStringLiteral("sbAutoMix"));
    m.sbAutoMix->setGeometry(210, 14, 86, 26);
    m.sbAutoMix->setCheckable(true);
    m.sbAutoMix->setToolTip(QStringLiteral("Mezcla automatica"));
    return m;
}

void paintMainWindowFrame(QPainter& p, const QSize& size, bool active, const QString& caption) {
    // Colours are written as 0x00BBGGRR values, and bgr reorders them into red, green and blue.
    auto bgr = [](quint32 v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
    const quint32 frames[] = {0x00807070, 0x00B0A8A8, 0x00E0E0E0, 0x00604848};
    QRect r(0, 0, size.width(), size.height());
    // Four nested one-pixel outlines, each inset one pixel from the last. Each rectangle is shrunk
    // by one pixel because a one-pixel pen outline reaches one pixel past the right and bottom
    // edges.
    for (quint32 c : frames) {
        p.setPen(bgr(c));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    // Softened corners.
    p.setPen(Qt::black);
    const int w = size.width() - 1, h = size.height() - 1;
    // Sets the four outermost corner pixels to black and their diagonal neighbours to the outer
    // frame colour, which softens the corners.
    for (const QPoint& pt : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        p.drawPoint(pt);
    p.setPen(bgr(0x00807070));
    for (const QPoint& pt : {QPoint(1, 1), QPoint(w - 1, 1), QPoint(1, h - 1), QPoint(w - 1, h - 1)})
        p.drawPoint(pt);

    QFont f(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
    p.setFont(f);
    // The caption is dimmed while the window is inactive.
    p.setPen(active ? QColor(Qt::white) : bgr(0x00808080));
    const QFontMetrics fm(f);
    p.drawText(QRect(0, 2, size.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, caption);

    // The two deck panels.
    auto deckFrame = [&](int x1, int y1, int x2, int y2) {
        // Draws an outline shifted one pixel right and down, then the main outline over it, so it
        // shows as a one-pixel shadow.
        p.setPen(bgr(0x007D2010));
        p.drawRect(QRect(QPoint(x1 + 1, y1 + 1), QPoint(x2 + 1, y2 + 1)));
        p.setPen(bgr(0x001C0000));
        p.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)));
    };
    // The frames start at the deck panels' origins, (5,45) and (320,45).
    deckFrame(5, 45, 309, 324);
    deckFrame(320, 45, 624, 324);
}
