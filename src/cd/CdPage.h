#pragma once

#include "cd/CdDrives.h"

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CdPlayer;
class QComboBox;
class QFrame;
class QLineEdit;
class QTreeWidget;
class RipBatch;
struct RipSettings;
class SevenSegmentDigit;
class SkinButton;

// What the CD page reads of the settings, and where its files go.
struct CdPageSettings {
    std::function<int()> unidadCD;   // UnidadCD at the first show
    std::function<int()> calidadRip; // CalidadRip when a batch starts
    std::function<QString()> dirRip; // DirRip, with its trailing '/'
    std::function<void(RipSettings&)> ripOptions; // FormatoRip, DesplazamientoLectura, RipSeguro, ReintentosRip
    QString dataFolder;              // Swap.dat lives here
    QString output;                  // where the CD player sounds; empty: the desktop's default output
    std::function<std::unique_ptr<class TXAPlayer>()> makeEngine; // the player's engine with its output, when a test gives one
};

// The CD page, lower page 3: the drive list cbCDs and sbRefresh, the track list lvPistas with its three
// selection buttons, the disc's title and artist, and the CD panel pCD with the player's digits and bar and the
// rip button sbRip. Ripping runs on threads of its own; the page only shows its status words. Window thread.
class CdPage : public QWidget {
    Q_OBJECT
public:
    explicit CdPage(CdPageSettings settings, QWidget* parent = nullptr);
    ~CdPage() override;

    // sbCDClick: the first time, lists the drives and reads the selected one's tracks; answers whether the
    // page is to be shown. Errors are raised (the page is then not shown this time).
    bool sbCDClick();
    bool opened() const { return opened_; }

    // cbCDsChange, also sbRefresh's click: reads the selected drive's tracks again.
    void cbCDsChange();
    void sbCDTodoClick();
    void sbCDNadaClick();
    void sbCDInvClick();
    // sbRipClick: starts a batch over the checked rows, or asks the running one to stop.
    void sbRipClick();
    bool ripping() const { return batch_ != nullptr; }

    // StopCdPlayback, for the program's end (only when the page was ever opened).
    void StopCdPlayback();
    // The tray balloon's line: whether the player plays, and its current-track digits.
    bool cdPlaying() const;
    QString trackDigits() const;

    const std::vector<CdDriveInfo>& drives() const { return drives_; }
    // The selected entry of cbCDs (UnidadCD at shutdown); -1 when none is.
    int selectedDrive() const;
    CdPlayer* player() const { return player_; }

    QComboBox* cbCDs;
    SkinButton* sbRefresh;
    QTreeWidget* lvPistas;
    SkinButton* sbCDTodo;
    SkinButton* sbCDNada;
    SkinButton* sbCDInv;
    QLineEdit* eAlbum;
    QLineEdit* eArtista;
    QFrame* pCD;
    SkinButton* sbRip;
    SkinButton* playerButton(unsigned button) const;
    // Pista0, Pista1, Pistas0, Pistas1, Elap0..Elap4, Total0..Total4 by name.
    SevenSegmentDigit* digit(const QString& name) const;

Q_SIGNALS:
    // A batch ended and the page is restored.
    void ripFinished();

private:
    void buildControls();
    void buildPanel();
    void showDisplay();
    void idleDigits();
    void setDigits(const QString& text, std::initializer_list<const char*> names);
    void setBatchControlsEnabled(bool on);
    void finishBatch();
    void setStatus(int row, const QString& text);

    CdPageSettings settings_;
    bool opened_ = false;
    std::vector<CdDriveInfo> drives_;
    CdPlayer* player_ = nullptr;
    std::vector<SkinButton*> bar_; // Play, Pause, Stop, Next, Prev

    // The running batch: made and ended on the window thread, run on worker_.
    std::unique_ptr<RipBatch> batch_;
    std::unique_ptr<class RipWindowListener> listener_;
    std::thread worker_;
    std::exception_ptr batchError_; // written by worker_ before it posts the end
    unsigned rememberedButtons_ = 0;
    std::shared_ptr<std::atomic<bool>> closing_; // the page is going away: nothing waits for it any more
};
