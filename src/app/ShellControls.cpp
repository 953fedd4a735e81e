/*
 * Builds the main window's own buttons, its main menu and its tray icon once, in the constructor,
 * with every widget parented to the window. Almost every click is routed through guardedSlot; the
 * menu's close entry goes straight to QWidget::close. The check state of miPanels_ is the one
 * record of whether the lower panels show: miPanelsClick flips it and makes the window height and
 * the arrow follow it. The tray's single click, double click and context request go to IconoClick,
 * IconoDblClick and popupMenu, and popupMenu enables "Mostrar Sonaro" only for the tray.
 */
#include "app/ShellControls.h"

#include "app/TfMain.h"
#include "app/WindowChrome.h"
#include "cd/CdPage.h"
#include "common/ErrorReporter.h"
#include "common/Version.h"
#include "decks/Decks.h"
#include "dsp/TfFX.h"
#include "widgets/ArrowButton.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPainter.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

ShellControls::ShellControls(TfMain& window) : QObject(&window), window_(window) {
    buildMenu();
    buildButtons();
    buildTray();
}

void ShellControls::buildButtons() {
    // Makes a flat glyph button on the window at a fixed rectangle, with its object name and
    // tooltip.
    auto make = [this](const char* name, SkinButton::Glyph glyph, const QRect& r, const QString& hint) {
        auto* b = new SkinButton(glyph, &window_);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        b->setToolTip(hint);
        b->setFlat(true);
        return b;
    };
    SkinButton* heart = make("DJHeart", SkinButton::NoGlyph, QRect(8, 5, 20, 18), QStringLiteral("!"));
    heart->setText(QStringLiteral("!"));
    connect(heart, &SkinButton::clicked, this, guardedSlot([this] { popupMenu(QCursor::pos(), false); }));
    // The three title buttons sit 22 px apart, ending 26 px in from the client width: at right-66,
    // right-44 and right-22.
    const int right = TfMain::kClientWidth - 26;
    SkinButton* help = make("sbHelp", SkinButton::Help, QRect(right - 66, 6, 18, 16), QStringLiteral("Ayuda"));
    SkinButton* centre = make("sbCentrar", SkinButton::Centre, QRect(right - 44, 6, 18, 16), QStringLiteral("Centrar"));
    SkinButton* mini = make("sbMini", SkinButton::Minimise, QRect(right - 22, 6, 18, 16), QStringLiteral("Minimizar"));
    connect(help, &SkinButton::clicked, this, guardedSlot([this] { window_.openHelp(); }));
    connect(centre, &SkinButton::clicked, this, guardedSlot([this] { sbCentrarClick(); }));
    connect(mini, &SkinButton::clicked, this, guardedSlot([this] { sbMiniClick(); }));

    // The lower pages: 0 explorer, 1 volume, 2 equaliser, 3 CD, 4 sharing service.
    const struct {
        const char* name;
        const char* caption;
        const char* hint; // the caption when none
        int page;
    } pages[] = {{"sbExplorer", "Explorador", nullptr, 0},
                 {"sbVolumen", "Volumen", nullptr, 1},
                 {"sbEQ", "Ecualizador", nullptr, 2},
                 {"sbCD", "CD", "Muestra el reprodcutor/extractor de CDs", 3},
                 {"sbTMusic", "Trovamesh", nullptr, 4}};
    int x = 10;
    for (const auto& p : pages) {
        auto* b = new SkinButton(QString::fromUtf8(p.caption), &window_);
        b->setObjectName(QString::fromLatin1(p.name));
        // With no hint of its own, the button's tooltip shows its caption.
        b->setToolTip(QString::fromUtf8(p.hint != nullptr ? p.hint : p.caption));
        // The buttons are laid out left to right, each its size hint plus 6 wide, with a 4 px gap.
        // Example: a first button 60 wide at x 10 puts the next at x 74.
        const int w = b->sizeHint().width() + 6;
        b->setGeometry(x, 24, w, 18);
        x += w + 4;
        // The page is copied so that each lambda keeps its own value. Page 4 goes to the window's
        // sharing handler instead of showPage.
        const int page = p.page;
        if (page == 4)
            connect(b, &SkinButton::clicked, this, guardedSlot([this] { window_.sbTMusicClick(); }));
        else
            connect(b, &SkinButton::clicked, this, guardedSlot([this, page] { showPage(page); }));
    }
    Flecha_ = new ArrowButton(ArrowButton::Up, &window_);
    Flecha_->setObjectName(QStringLiteral("Flecha"));
    Flecha_->setToolTip(QStringLiteral("Muestra/oculta los paneles inferiores"));
    // The arrow sits at the right end of the page-button row and starts pointing up, matching the
    // checked panels entry.
    Flecha_->setGeometry(TfMain::kClientWidth - 32, 24, 22, 16);
    connect(Flecha_, &ArrowButton::clicked, this, guardedSlot([this] { miPanelsClick(); }));
}

void ShellControls::buildMenu() {
    pmDJ_ = new QMenu(&window_);
    pmDJ_->setObjectName(QStringLiteral("pmDJ"));
    miShow_ = pmDJ_->addAction(QStringLiteral("Mostrar Sonaro"));
    connect(miShow_, &QAction::triggered, this, guardedSlot([this] { IconoDblClick(); }));
    pmDJ_->addSeparator();
    QAction* options = pmDJ_->addAction(QStringLiteral("Opciones..."));
    options->setShortcut(Qt::Key_F10);
    connect(options, &QAction::triggered, this, guardedSlot([this] { window_.showOptions(); }));
    QAction* fx = pmDJ_->addAction(QStringLiteral("Efectos..."));
    connect(fx, &QAction::triggered, this, guardedSlot([this] { window_.effectsWindow()->show(); }));
    miPanels_ = pmDJ_->addAction(QStringLiteral("Ver Paneles"));
    miPanels_->setCheckable(true);
    // Starts checked, since the window opens with its panels shown.
    miPanels_->setChecked(true);
    connect(miPanels_, &QAction::triggered, this, guardedSlot([this] {
                // The click has toggled the entry already; the toggle reads it as it was.
                miPanels_->setChecked(!miPanels_->isChecked());
                miPanelsClick();
            }));
    QAction* about = pmDJ_->addAction(QStringLiteral("Acerca de..."));
    connect(about, &QAction::triggered, this, guardedSlot([this] { miAboutClick(); }));
    pmDJ_->addSeparator();
    QAction* close = pmDJ_->addAction(QStringLiteral("Cerrar"));
    // This connection is made without guardedSlot.
    connect(close, &QAction::triggered, &window_, &QWidget::close);
}

void ShellControls::buildTray() {
    tray_ = new QSystemTrayIcon(SkinPainter::programIcon(), this);
    tray_->setToolTip(QStringLiteral("Hola"));
    // No context menu is attached, so the Context activation below shows pmDJ_ through popupMenu
    // instead.
    tray_->setContextMenu(nullptr);
    connect(tray_, &QSystemTrayIcon::activated, this, guardedSlot([this](QSystemTrayIcon::ActivationReason why) {
                switch (why) {
                case QSystemTrayIcon::Trigger:
                    IconoClick();
                    break;
                case QSystemTrayIcon::DoubleClick:
                    IconoDblClick();
                    break;
                case QSystemTrayIcon::Context:
                    popupMenu(QCursor::pos(), true);
                    break;
                default:
                    break;
                }
            }));
    tray_->show();
}

void ShellControls::setTrayToolTip(const QString& text) { tray_->setToolTip(text); }

bool ShellControls::panelsShown() const { return miPanels_->isChecked(); }

void ShellControls::miPanelsClick() {
    // The state is read as it stands: hiding sets the collapsed height and points the arrow down;
    // showing restores the full height, points the arrow up and removes any mask on the window.
    if (miPanels_->isChecked()) {
        miPanels_->setChecked(false);
        window_.setFixedHeight(TfMain::kCollapsedHeight);
        Flecha_->setDirection(ArrowButton::Down);
    } else {
        miPanels_->setChecked(true);
        window_.setFixedHeight(TfMain::kClientHeight);
        Flecha_->setDirection(ArrowButton::Up);
        window_.clearMask();
    }
    // Repaints the window after the height change.
    window_.update();
}

void ShellControls::sbMiniClick() {
    // Without a notification area there would be no way back: minimise the ordinary way instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        window_.hide();
    else
        window_.showMinimized();
}

void ShellControls::sbCentrarClick() {
    const QScreen* screen = window_.screen();
    // Without a screen, the window is centred within a 1024x768 area.
    const QSize area = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
    window_.move(WindowChrome::centredTopLeft(area, window_.size()));
}

void ShellControls::popupMenu(const QPoint& pos, bool fromTray) {
    // Menus opened from the window's "!" button have this entry disabled, since the window is
    // already in view.
    miShow_->setEnabled(fromTray);
    pmDJ_->popup(pos);
}

// Shows the window in its normal state, raises it and gives it focus, whether it was hidden,
// minimised or merely behind.
void ShellControls::restoreWindow() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void ShellControls::IconoDblClick() { restoreWindow(); }

void ShellControls::IconoClick() {
    // With balloons switched off, a single click brings the window back, as a double click does.
    if (!window_.settings().BallonHint) {
        restoreWindow();
        return;
    }
    // The text is built from each deck's title label (empty when a label is missing) and from the
    // CD page's state and track digits. It is kept in lastBalloon_ before showing, so it is
    // recorded even when no tray can display it.
    lastBalloon_ = balloonText(window_.deck(1).lTitulo ? window_.deck(1).lTitulo->text() : QString(),
                               window_.deck(2).lTitulo ? window_.deck(2).lTitulo->text() : QString(),
                               window_.cdPage() != nullptr && window_.cdPage()->cdPlaying(),
                               window_.cdPage() != nullptr ? window_.cdPage()->trackDigits() : QString());
    // A copy with CRLF turned into LF is shown for 10 s; lastBalloon_ keeps the CRLF form.
    tray_->showMessage(QStringLiteral("Sonaro"), QString(lastBalloon_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                       QSystemTrayIcon::Information, 10000);
}

void ShellControls::showPage(int page) { window_.showLowerPage(page); }

void ShellControls::miAboutClick() {
    // The dialog lives on the stack and runs modally; its label and button are its children, so
    // they go with it when exec returns.
    QDialog about(&window_);
    about.setWindowTitle(QStringLiteral("Acerca de..."));
    auto* layout = new QVBoxLayout(&about);
    auto* text = new QLabel(QStringLiteral("<h2>Sonaro %1</h2><p>Programa de DJ de dos reproductores.</p>"
                                           "<p>Reproduce, mezcla y graba tu música.</p>")
                                .arg(QLatin1String(sonaroVersion())),
                            &about);
    text->setTextFormat(Qt::RichText);
    layout->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("OK"), &about);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(ok);
    about.exec();
}
