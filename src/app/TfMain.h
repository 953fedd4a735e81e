#pragma once

#include "app/CommandLine.h"
#include "app/SonaroSettings.h"
#include "common/TArchivoIni.h"
#include "decks/TDJPlayer.h"
#include "library/PlaylistModel.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

class CdPage;
class DownloadListKeeper;
class Downloads;
class Decks;
class EngineControl;
class EqualizerPage;
class ExplorerPage;
class MasterVolume;
class MidiControls;
class MprisService;
class TempoAnalyzer;
class PasswordVault;
class ShellControls;
class QStackedWidget;
class SkinButton;
class TfBusqueda;
class TfConf;
class TfFX;
class THiloLCD;
class TrovameshClient;
class TrovameshPage;
class THiloTM;
struct SearchResult;
struct ServiceConfig;

// What the process entry hands the main window.
struct StartupOptions {
    CommandLine commandLine;
    QString dataFolder;                     // with its trailing '/'
    std::function<int()> outputDeviceCount; // the machine's sound outputs
    std::function<QStringList()> outputDeviceNames; // their names, in the order of "/dev/dsound/N"
    // Makes a deck's engine (the real decoder engine unless a test gives another); may throw EXAException.
    std::function<std::unique_ptr<EngineControl>()> makeEngine;
    // Asks the desktop to open a file or address (the shell's "open"); answers whether it could.
    std::function<bool(const QUrl&)> openUrl;
};

// The main window: borderless, 630 × 518, two decks above and five lower pages below. It wires the
// subsystems together, brings the program up when first shown and saves everything when it closes.
class TfMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 630;
    static constexpr int kClientHeight = 518;
    static constexpr int kCollapsedHeight = 330;
    static constexpr quint32 kDefaultColor = 0x00302010;

    explicit TfMain(StartupOptions options, QWidget* parent = nullptr);
    ~TfMain() override;

    // The audio check failed (or no engine came up): the program ends without the shutdown steps.
    bool startupAborted() const { return startupAborted_; }
    bool shown() const { return shownOnce_; }

    SonaroSettings& settings() { return settings_; }
    TArchivoIni& ini() { return ini_; }
    const QString& dataFolder() const { return options_.dataFolder; }
    QString iniPath() const { return options_.dataFolder + QStringLiteral("sonaro.ini"); }

    // Closes the window as soon as it has finished starting, outside the handler that asks (a termination
    // signal): the same shutdown save as the close button.
    void closeWhenReady();

    // The save routine: gathers the live state into the settings and writes sonaro.ini and the playlists.
    void GrabaConfig();

    // Posts a click to run once the window's message loop runs (the private WM_USER+1 message).
    void postDeferredClick(std::function<void()> handler);

    // Lower pages: 0 explorer, 1 volume, 2 equaliser, 3 CD, 4 sharing service.
    QStackedWidget* lowerPages() const { return pcPaneles_; }
    void setBackgroundColor(quint32 value);
    quint32 backgroundColor() const { return settings_.Color; }

    TDJPlayer& deck(int number) { return number == 1 ? deck1_ : deck2_; }
    Decks* decks() const { return decks_; }
    TfFX* effectsWindow() const { return fx_.get(); }
    EqualizerPage* equalizerPage() const { return eqPage_; }
    ExplorerPage* explorerPage() const { return explorer_; }
    // The sharing service's page: its status line and the transfer list.
    TrovameshPage* trovameshPage() const { return trovamesh_; }
    // The service object: its file server, download workers and timer. Made on first use and kept until the
    // window closes; its uploads show in the Trovamesh page's transfer list.
    THiloTM* service();
    // The community client (made with the service object); nullptr before the first connect.
    TrovameshClient* serviceClient() const { return client_.get(); }
    // The downloads of the transfer list, made with the service's client (nullptr before): a search result's
    // download starts with downloads()->StartDownload(result).
    Downloads* downloads() const { return downloads_; }
    // The service button: shows the Trovamesh page and brings the user online.
    void sbTMusicClick();
    // "Buscar!" (and Enter in the search box): the search window, made when none is open, searches the box's text.
    void sbBuscarClick();
    TfBusqueda* searchWindow() const;
    // Starts the download of one search result.
    void startDownload(const SearchResult& result);
    // Shows a lower page; the explorer reads its folder the first time it is shown.
    CdPage* cdPage() const { return cdPage_; }
    // Shows a lower page; the explorer reads its folder the first time it is shown, the CD page its drives
    // (an error there keeps the page from showing).
    void showLowerPage(int page);
    PlaylistModel& playlist(int number) { return number == 1 ? list1_ : list2_; }
    ShellControls* shell() const { return shell_; }
    // The MIDI controller's side of the window (made when the window is first shown).
    MidiControls* midi() const { return midi_; }
    bool dragging() const { return dragging_; }

    // The help file, opened through the desktop.
    void openHelp();

    // The options window: made when none is open, otherwise only brought forward; page -1 keeps its page.
    TfConf* showOptions(int page = -1);
    // "¡Haz click aquí!": the registration window, on the service's own client.
    void openNewUser();
    TfConf* optionsWindow() const;
    // The desktop's player interface (MPRIS 2), or nullptr where there is no session bus.
    MprisService* mprisService() const { return mpris_; }
    // The options window is closing: a new one may be made.
    void optionsClosed(TfConf* window);
    QStringList outputDeviceNames() const;
    // A new sharing-service password: to the keyring, or to sonaro.ini where no keyring takes it.
    void changePassword(const QByteArray& password);
    // Both decks' title formats and title columns, from each deck's Formato.
    void applyTitleFormats();

Q_SIGNALS:
    // The application title changed ("Sonaro - 1:…"): the tray tool-tip follows it.
    void applicationTitleChanged(const QString& title);
    // The shutdown steps have run: the process may end.
    void shutDown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Hints off (the Hints setting): the main window's tool-tips stay hidden. A drag ends on any release of
    // the left button in the window, whichever child takes it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's own chrome: keys, and dragging the window by its background.
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void sbCloseClick();
    // The button is up: the whole window shows again.
    void endDrag();

    void buildLowerPages();
    void buildDecks();
    // The tempo analysis: the decks' songs, the playlists' additions and the explorer's BPM column.
    void wireTempo();
    void showExplorerTempo(const QString& path);
    void startEngine(TDJPlayer& d, int device);
    void applyGeneralSettings();
    void placeEffectsWindowClearOfTheDecks();
    void loadDeck(TDJPlayer& d, PlaylistModel& list, int index);
    void resumePositions();
    void welcomeOnFirstRun();
    void gatherLiveState();
    QString playlistPath(int deck) const;
    ServiceConfig serviceConfig() const;
    // The service's client, made on first use (the service button or the registration window).
    TrovameshClient& ensureServiceClient();
    // An address edit of the options window: a valid host[:port] replaces the setting, anything else is refused.
    void takeServiceHost(QByteArray& setting, const QString& text);
    void logoutAtClose();
    // Connects the search box and its button.
    void wireSearch();
    // The downloads' side of the main window (TfMainDownloads.cpp).
    void attachDownloads(THiloTM& service);
    void openTransferList();
    void saveDownloadListAtClose();

    StartupOptions options_;
    SonaroSettings settings_;
    TArchivoIni ini_;
    PasswordVault* vault_ = nullptr;
    QStackedWidget* pcPaneles_ = nullptr;
    SkinButton* sbClose_ = nullptr;

    std::unique_ptr<EngineControl> xp1_, xp2_;
    PlaylistModel list1_, list2_;
    TDJPlayer deck1_, deck2_;
    Decks* decks_ = nullptr;
    TempoAnalyzer* analyzer_ = nullptr;
    MasterVolume* master_ = nullptr;
    MprisService* mpris_ = nullptr; // nullptr without a session bus
    EqualizerPage* eqPage_ = nullptr;
    ExplorerPage* explorer_ = nullptr;
    TrovameshPage* trovamesh_ = nullptr;
    THiloTM* service_ = nullptr;
    CdPage* cdPage_ = nullptr;
    std::unique_ptr<TrovameshClient> client_;
    bool servicePressed_ = false;
    Downloads* downloads_ = nullptr;
    bool loggedInThisRun_ = false;             // DownLst.dat is saved only then
    DownloadListKeeper* listKeeper_ = nullptr; // made with the first press of the service button
    bool explorerOpened_ = false;
    std::unique_ptr<TfFX> fx_;
    QPointer<TfConf> conf_; // the one open options window, if any
    QPointer<TfBusqueda> busqueda_; // the search window, while it is open
    THiloLCD* lcdThread_ = nullptr;
    ShellControls* shell_ = nullptr;
    MidiControls* midi_ = nullptr;
    bool dragging_ = false;
    QPoint pressPoint_; // where the background was grabbed, in client coordinates

    bool startupAborted_ = false;
    bool shownOnce_ = false;
    bool startedUp_ = false;    // the shown sequence has run: a close may save
    bool closeWaiting_ = false; // a close came while the window was still starting
    bool closing_ = false;
    std::deque<std::function<void()>> deferredClicks_;
};
