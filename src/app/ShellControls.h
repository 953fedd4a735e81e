#pragma once

#include <QObject>
#include <QPoint>

class ArrowButton;
class QAction;
class QMenu;
class QSystemTrayIcon;
class SkinButton;
class TfMain;

// The shell of the main window: its own buttons ("!", minimise, centre, help, the lower-page buttons and
// the panel arrow), the main menu and the tray icon. Window thread.
class ShellControls : public QObject {
    Q_OBJECT
public:
    explicit ShellControls(TfMain& window);

    // The lower panels: the menu entry, the window height and the arrow follow each other.
    void miPanelsClick();
    bool panelsShown() const;
    void sbMiniClick();
    void sbCentrarClick();
    // Pops the main menu up at pos; "Mostrar Sonaro" is enabled only when it comes from the tray.
    void popupMenu(const QPoint& pos, bool fromTray);
    void restoreWindow();
    // The tray icon's single click: the status balloon when BallonHint is on, else the window comes back.
    void IconoClick();
    void IconoDblClick();
    void showPage(int page);

    QMenu* mainMenu() const { return pmDJ_; }
    QAction* miPanels() const { return miPanels_; }
    QAction* miShow() const { return miShow_; }
    ArrowButton* arrow() const { return Flecha_; }
    QSystemTrayIcon* tray() const { return tray_; }
    // The text the last balloon showed (also when no tray is there to show it).
    const QString& lastBalloon() const { return lastBalloon_; }
    void setTrayToolTip(const QString& text);

private:
    void buildButtons();
    void buildMenu();
    void buildTray();
    void miAboutClick();

    TfMain& window_;
    QMenu* pmDJ_ = nullptr;
    QAction* miShow_ = nullptr;
    QAction* miPanels_ = nullptr;
    ArrowButton* Flecha_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QString lastBalloon_;
};
