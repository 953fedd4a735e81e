#include "app/TfMain.h"

#include "app/ColorNames.h"
#include "app/DataFiles.h"
#include "app/HelpFile.h"
#include "app/MidiControls.h"
#include "app/MprisService.h"
#include "app/PasswordVault.h"
#include "app/ProcessPriority.h"
#include "app/SaveSettings.h"
#include "app/ShellControls.h"
#include "app/TfConf.h"
#include "app/WindowChrome.h"
#include "cd/CdPage.h"
#include "cd/GrabarComoWav.h"
#include "cd/RipBatch.h"
#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "common/Version.h"
#include "decks/DeckLayout.h"
#include "decks/Decks.h"
#include "decks/MasterVolume.h"
#include "decks/TempoAnalyzer.h"
#include "decks/THiloLCD.h"
#include "dsp/DeckModules.h"
#include "dsp/EqualizerPage.h"
#include "dsp/TfFX.h"
#include "engine/EXAException.h"
#include "engine/EngineControl.h"
#include "engine/OutputDevices.h"
#include "engine/TXAPlayer.h"
#include "library/AddSongsDialog.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerPage.h"
#include "library/PlaylistStartup.h"
#include "library/PlaylistView.h"
#include "library/TitleFormat.h"
#include "share/ServiceConfig.h"
#include "share/THiloTM.h"
#include "share/TransferList.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DJSlider.h"
#include "widgets/OnScreen.h"
#include "widgets/SkinButton.h"

#include <QCloseEvent>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGroupBox>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kPageNames[] = {"Explorador", "Volumen", "Ecualizador", "CD", "Trovamesh"};
const QString kCaption = QStringLiteral("Sonaro ") + QLatin1String(sonaroVersion());
const QString kResetHint = QStringLiteral("\nClick derecho para resetear");
constexpr int kSplitRoom = 40; // the file list keeps at least this much of the explorer page

} // namespace

TfMain::TfMain(StartupOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("TfMain"));
    setWindowTitle(QStringLiteral("Sonaro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!options_.makeEngine)
        options_.makeEngine = [] { return std::make_unique<TXAPlayer>(); };
    if (!options_.outputDeviceNames)
        options_.outputDeviceNames = [] { return OutputDevices::names(); };
    if (!options_.openUrl)
        options_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    FormCreate();
}

TfMain::~TfMain() {
    if (lcdThread_ != nullptr)
        lcdThread_->requestStop();
}

void TfMain::FormCreate() {
    ErrorReporter::setParentWindow(this);

    // Without a sound output there is nothing to play on; the program ends before anything is saved.
    if (!options_.commandLine.noAudioCheck && options_.outputDeviceCount && options_.outputDeviceCount() == 0) {
        showError(this, QStringLiteral("Parece que no hay dispositivos de salida de audio en tu PC. :("));
        startupAborted_ = true;
        return;
    }
    if (options_.commandLine.reset)
        resetDataFiles(options_.dataFolder);

    settings_ = SonaroSettings::defaults(QFile::encodeName(options_.dataFolder),
                                         QFile::encodeName(QDir::homePath() + QStringLiteral("/Downloads/")));
    vault_ = new PasswordVault(this);
    if (options_.commandLine.reset)
        vault_->store({}); // forgotten in the keyring as well as in the deleted sonaro.ini

    // The decoder engines: without them there is no program to run.
    try {
        xp1_ = options_.makeEngine();
        xp2_ = options_.makeEngine();
    } catch (const std::exception& e) {
        showError(this, exceptionText(e));
        startupAborted_ = true;
        return;
    }

    sbClose_ = new SkinButton(SkinButton::Close, this);
    sbClose_->setObjectName(QStringLiteral("sbClose"));
    sbClose_->setFlat(true);
    sbClose_->setToolTip(QStringLiteral("Cerrar"));
    sbClose_->setGeometry(kClientWidth - 26, 6, 18, 16);
    connect(sbClose_, &SkinButton::clicked, this, guardedSlot([this] { sbCloseClick(); }));

    buildLowerPages();
    buildDecks();
    shell_ = new ShellControls(*this);
    setCursor(Qt::SizeAllCursor);
    qApp->installEventFilter(this);
}

void TfMain::buildLowerPages() {
    pcPaneles_ = new QStackedWidget(this);
    pcPaneles_->setObjectName(QStringLiteral("pcPaneles"));
    pcPaneles_->setGeometry(6, kCollapsedHeight, kClientWidth - 12, kClientHeight - kCollapsedHeight - 6);
    for (const char* name : kPageNames) {
        auto* page = new QWidget(pcPaneles_);
        page->setObjectName(QString::fromLatin1(name));
        pcPaneles_->addWidget(page);
    }
}

void TfMain::wireTempo() {
    analyzer_ = new TempoAnalyzer(options_.dataFolder + QStringLiteral("Analisis.db"), this);
    decks_->setTempoAnalyzer(analyzer_);
    // Every song added to a playlist is analysed, after the decks' songs.
    for (PlaylistModel* list : {&list1_, &list2_}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, guardedSlot([this, list](const QModelIndex&, int first, int last) {
                    QStringList paths;
                    paths.reserve(last - first + 1);
                    for (int row = first; row <= last; ++row)
                        paths << list->filePath(row);
                    analyzer_->analyse(paths);
                }));
    }
    // The explorer shows what is known of its folder's songs.
    connect(explorer_, &ExplorerPage::listingFinished, this, guardedSlot([this] {
                const ExplorerModel* model = explorer_->songModel();
                QStringList paths;
                for (int row = 0; row < model->songCount(); ++row)
                    paths << explorer_->folder() + model->name(row);
                analyzer_->lookUp(paths);
                for (const QString& path : paths)
                    showExplorerTempo(path);
            }));
    connect(analyzer_, &TempoAnalyzer::tempoKnown, this, guardedSlot([this](const QString& path) { showExplorerTempo(path); }));
}

void TfMain::showExplorerTempo(const QString& path) {
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (path.left(slash + 1) != explorer_->folder())
        return;
    const auto row = analyzer_->known(path);
    if (row && row->bpm > 0.0)
        explorer_->songModel()->setTempo(path.mid(slash + 1), QString::number(row->bpm, 'f', 1));
}

void TfMain::buildDecks() {
    list1_.setDataFolder(options_.dataFolder);
    list2_.setDataFolder(options_.dataFolder);
    buildDeckControls(this, deck1_, 1, xp1_.get(), &list1_);
    buildDeckControls(this, deck2_, 2, xp2_.get(), &list2_);
    const MixerControls mixer = buildMixerControls(pcPaneles_->widget(1), deck1_, deck2_);

    explorer_ = new ExplorerPage;
    eqPage_ = new EqualizerPage(xp1_.get(), xp2_.get());
    trovamesh_ = new TrovameshPage;
    wireSearch();
    // The explorer, the equaliser and the sharing service fill their pages.
    for (auto [page, content] : {std::pair{0, static_cast<QWidget*>(explorer_)}, std::pair{2, static_cast<QWidget*>(eqPage_)},
                                 std::pair{4, static_cast<QWidget*>(trovamesh_)}}) {
        auto* layout = new QVBoxLayout(pcPaneles_->widget(page));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    fx_ = std::make_unique<TfFX>(xp1_.get(), xp2_.get());

    CdPageSettings cd;
    cd.unidadCD = [this] { return settings_.UnidadCD; };
    cd.calidadRip = [this] { return settings_.CalidadRip; };
    cd.dirRip = [this] { return QFile::decodeName(settings_.DirRip); };
    cd.ripOptions = [this](RipSettings& rip) {
        rip.format = settings_.FormatoRip == "flac" ? RipFormat::Flac : RipFormat::Mp3;
        rip.offset = settings_.DesplazamientoLectura;
        rip.verify = settings_.RipSeguro;
        rip.retries = settings_.ReintentosRip;
    };
    cd.dataFolder = options_.dataFolder;
    // Without any sound device (started with -noaudiocheck) the CD plays to no device, as the decks do.
    if (options_.outputDeviceCount && options_.outputDeviceCount() == 0)
        cd.output = QStringLiteral("null:");
    cdPage_ = new CdPage(std::move(cd));
    auto* cdLayout = new QVBoxLayout(pcPaneles_->widget(3));
    cdLayout->setContentsMargins(0, 0, 0, 0);
    cdLayout->addWidget(cdPage_);

    DeckHooks hooks;
    hooks.lapsoMix = [this] { return settings_.LapsoMix; };
    hooks.intelliConfig = [this] { return settings_.IntelliConfig; };
    hooks.normalizar = [this] { return settings_.Normalizar; };
    hooks.nivelObjetivo = [this] { return static_cast<double>(settings_.NivelObjetivo); };
    hooks.saveSettings = [this] { GrabaConfig(); };
    hooks.timeChanged = [this] {
        if (lcdThread_ != nullptr)
            lcdThread_->markChanged();
    };
    hooks.resendEffects = [this] { fx_->resendEffectSwitches(); };
    hooks.titleChanged = [this](const QString& title) {
        setWindowTitle(title);
        shell_->setTrayToolTip(title);
        Q_EMIT applicationTitleChanged(title);
    };
    decks_ = new Decks(deck1_, deck2_, mixer, hooks, this);
    wireTempo();
    connect(explorer_, &ExplorerPage::playOnDeck1Requested, this,
            guardedSlot([this](const QString& path) { decks_->PlayFromExplorer(path); }));

    for (TDJPlayer* d : {&deck1_, &deck2_}) {
        connect(d->sbEliminar, &SkinButton::clicked, d->lvLista, guardedSlot([d] { d->lvLista->eliminar(); }));
        connect(d->sbArriba, &SkinButton::clicked, d->lvLista, guardedSlot([d] { d->lvLista->subir(); }));
        connect(d->sbAbajo, &SkinButton::clicked, d->lvLista, guardedSlot([d] { d->lvLista->bajar(); }));
        const int number = d->deck;
        auto add = guardedSlot([this, d, number] { AddSongsDialog::exec(this, *d->lvLista->playlistModel(), number); });
        connect(d->sbAgregar, &SkinButton::clicked, this, add);
        connect(d->lvLista, &PlaylistView::addRequested, this, add);
        d->lvLista->setGrabarWavAvailable(true);
        connect(d->lvLista, &PlaylistView::grabarWavRequested, this,
                guardedSlot([this, d](int row) { grabarComoWav(this, *d->lvLista->playlistModel(), row); }));
    }
}

void TfMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || startupAborted_)
        return;
    shownOnce_ = true;
    guarded([this] { FormShow(); });
    startedUp_ = true;
    if (closeWaiting_)
        closeWhenReady();
}

void TfMain::closeWhenReady() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfMain::FormShow() {
    // Settings: a missing or unreadable file leaves every key at its default.
    ini_.LoadFromFile(iniPath());
    settings_.readFrom(ini_);

    // A password found in sonaro.ini moves to the keyring and leaves the file at the next save; where no
    // keyring takes it, it stays in the file, which only its owner can read.
    if (!settings_.Contrasenia.isEmpty()) {
        vault_->store(settings_.Contrasenia, [this](bool stored) { settings_.ContraseniaEnIni = !stored; });
    } else {
        vault_->load([this](const QByteArray& stored, bool keyringAnswered) {
            if (settings_.Contrasenia.isEmpty() && !stored.isEmpty()) {
                settings_.Contrasenia = cutTo30(stored);
                settings_.ContraseniaEnIni = !keyringAnswered;
            }
        });
    }

    move(OnScreen::keepOnScreen(*this, QPoint(settings_.X, settings_.Y)));

    // The device list changed since the last save: both decks go back to the first device.
    const int devices = options_.outputDeviceCount ? options_.outputDeviceCount() : 0;
    if (settings_.NumDevices != devices)
        settings_.Device = {0, 0};
    settings_.NumDevices = devices;

    master_ = new MasterVolume(
        [this](int level) {
            xp1_->setProperty("ENGINE.MASTER-GAIN", level);
            xp2_->setProperty("ENGINE.MASTER-GAIN", level);
        },
        this);
    decks_->setMasterVolume(master_);

    startEngine(deck1_, settings_.Device[0]);
    startEngine(deck2_, settings_.Device[1]);

    applyGeneralSettings();
    // The divider stays inside the page, whatever the file says.
    explorer_->setSplitterPosition(std::clamp(settings_.Split1, 0, pcPaneles_->width() - kSplitRoom));
    loadDeck(deck1_, list1_, 0);
    loadDeck(deck2_, list2_, 1);
    applyTitleFormats();
    // Raising the priority needs privileges an ordinary user lacks: start-up keeps the best level allowed.
    SetProcessPriorityAllowed(settings_.Prioridad);

    fx_->restore(settings_.fx);
    if (!settings_.fx.placed)
        placeEffectsWindowClearOfTheDecks();
    lcdThread_ = new THiloLCD([this] { decks_->drawTimeDisplays(); }, this);
    lcdThread_->start(QThread::LowPriority);

    // Lower panels: the toggle runs once from the opposite state, so it ends where the setting says; then
    // the page that was open (the sharing page once the window runs), any unknown index the explorer.
    shell_->miPanels()->setChecked(!settings_.VerPaneles);
    shell_->miPanelsClick();
    const int page = settings_.IndPaneles;
    if (page == 4)
        postDeferredClick([this] { shell_->showPage(4); });
    else
        guarded([this, page] { shell_->showPage(page >= 1 && page <= 3 ? page : 0); });

    if (settings_.PosExacta)
        resumePositions();

    for (DJSlider* s : {deck1_.sPitch, deck2_.sPitch, deck1_.sVol, deck2_.sVol,
                        findChild<DJSlider*>(QStringLiteral("sMix"))})
        s->setToolTip(s->toolTip() + kResetHint);

    eqPage_->restore(settings_.eq);
    nameControlsForAccessibility(this);
    nameControlsForAccessibility(fx_.get());
    // Media keys and the desktop's player controls, where there is a session bus.
    mpris_ = MprisService::publish(
        *decks_, [this] { shell_->restoreWindow(); }, [this] { closeWhenReady(); }, this);
    midi_ = new MidiControls(*this);
    midi_->start(options_.dataFolder + QStringLiteral("midi/"), settings_.MidiJack);
    welcomeOnFirstRun();
}

void TfMain::startEngine(TDJPlayer& d, int device) {
    EngineControl& xp = *d.xp;
    xp.setOutputModule("portaudio");
    xp.setProperty("OUTPUT.DIRECTSOUND.WINDOW", 0);
    // With no device at all (started with -noaudiocheck) the deck plays to no device, in real time.
    const bool noDevice = options_.outputDeviceCount && options_.outputDeviceCount() == 0;
    xp.setOutput(noDevice ? QStringLiteral("null:") : QStringLiteral("/dev/dsound/%1").arg(device + 1));
    xp.setStartupSetting(47, 6);
    xp.setStartupSetting(45, 100);
    xp.setStartupSetting(34, 7);
    attachDeckModules(xp, d.deck, fx_->deckBox(d.deck));
}

void TfMain::placeEffectsWindowClearOfTheDecks() {
    // Beside the main window where the screen has room, otherwise at least clear of both decks' panels.
    QRect decks;
    for (const char* name : {"pnPlayer1", "pnPlayer2"})
        if (const QWidget* panel = findChild<QWidget*>(QString::fromLatin1(name)))
            decks |= panel->geometry().translated(geometry().topLeft());
    const QScreen* where = screen();
    const QRect area = where != nullptr ? where->availableGeometry() : QRect(0, 0, 1024, 768);
    constexpr QSize kFrameRoom(8, 32); // the tool window's title bar and borders, not known before it shows
    fx_->move(OnScreen::placeClearOf(fx_->size() + kFrameRoom, {frameGeometry(), decks}, area));
}

void TfMain::applyGeneralSettings() {
    setBackgroundColor(settings_.Color);
    setToolTipDuration(-1);
    for (DJSlider* s : findChildren<DJSlider*>())
        s->setFocusMarkVisible(settings_.FocoSliders);
    SkinButton* autoMix = findChild<SkinButton*>(QStringLiteral("sbAutoMix"));
    if (autoMix->isChecked() != settings_.AutoMix)
        autoMix->click();
}

void TfMain::loadDeck(TDJPlayer& d, PlaylistModel& list, int i) {
    const QString path = playlistPath(d.deck);
    const PlaylistLoadResult loaded = loadPlaylistAtStartup(list, path);
    if (loaded.unreadable)
        showWarning(this, unreadablePlaylistWarning(path, loaded));
    d.lvLista->selectCancion(settings_.Cancion[i]);
    d.sbPiloto->setChecked(settings_.Piloto[i]);
    d.sbRepetir->setChecked(settings_.Repetir[i]);
    d.sbKey->setChecked(settings_.KeyLock[i]);
    d.Prioridad = settings_.PrioridadDeck[i];
    d.xp->setPriority(d.Prioridad);
    d.Formato = settings_.Formato[i];
}

void TfMain::applyTitleFormats() {
    for (TDJPlayer* d : {&deck1_, &deck2_}) {
        d->lvLista->playlistModel()->applyFormat(d->Formato);
        d->Plantilla = titleFormat(d->Formato).plantilla;
    }
}

void TfMain::resumePositions() {
    for (int i = 0; i < 2; ++i) {
        TDJPlayer& d = deck(i + 1);
        if (settings_.Pos[i] < 0)
            continue;
        decks_->Play(d);
        d.xp->seek(settings_.Pos[i], 100);
    }
}

void TfMain::welcomeOnFirstRun() {
    if (!settings_.FirstRun)
        return;
    // After the window is on screen, so the box has a window to sit on.
    postDeferredClick([this] {
        showInformation(this, QStringLiteral("Bienvenido(a) a Sonaro!\r\n\r\nPuesto que esta es la primera vez que "
                                             "ejecutas Sonaro es recomendable que le eches un ojo a la ayuda."));
        if (!closing_) // closed while the welcome was open: no help to open on the way out
            openHelp();
    });
}

void TfMain::openHelp() {
    const QString path = helpFilePath();
    if (QFileInfo::exists(path) && !options_.openUrl(QUrl::fromLocalFile(path)))
        raiseError(QStringLiteral("No se pudo mostrar el archivo de ayuda ") + path +
                   QStringLiteral(": no hay un navegador u otro programa que pueda abrirlo. Puedes abrir el "
                                  "archivo a mano con cualquier navegador."));
    if (!QFileInfo::exists(path))
        raiseError(QStringLiteral("Error al abrir el archivo de ayuda ") + path +
                   QStringLiteral(", por favor verifica que el archivo se encuentre en el folder de Sonaro."));
}

void TfMain::postDeferredClick(std::function<void()> handler) {
    // Every posted click runs, in order: the welcome and the reopened sharing page may both be waiting.
    deferredClicks_.push_back(std::move(handler));
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (deferredClicks_.empty())
                return;
            auto click = std::move(deferredClicks_.front());
            deferredClicks_.pop_front();
            guarded(click);
        },
        Qt::QueuedConnection);
}

void TfMain::showLowerPage(int page) {
    if (page == 3 && !cdPage_->sbCDClick())
        return;
    pcPaneles_->setCurrentIndex(page);
    // The explorer reads its folder on first showing: the saved one, or the data folder.
    if (page == 0 && !explorerOpened_) {
        explorerOpened_ = true;
        const QString saved = QFile::decodeName(settings_.DirExp);
        explorer_->setFolder(!saved.isEmpty() && QFileInfo(saved).isDir() ? saved : options_.dataFolder);
    }
}

void TfMain::setBackgroundColor(quint32 value) {
    settings_.Color = value;
    update();
}

void TfMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colorFromValue(settings_.Color));
    paintMainWindowFrame(p, size(), isActiveWindow(), kCaption);
}

void TfMain::changeEvent(QEvent* event) {
    // The caption is white while the program is active, grey when not.
    if (event->type() == QEvent::ActivationChange)
        update();
    // Minimised by the desktop: only the tray icon remains, where there is a tray to come back from.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && shell_ != nullptr &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

void TfMain::sbCloseClick() { close(); }

void TfMain::keyReleaseEvent(QKeyEvent* event) {
    guarded([&] {
        switch (event->key()) {
        case Qt::Key_F1:
            setBackgroundColor(WindowChrome::randomColorValue());
            break;
        case Qt::Key_F10:
            showOptions();
            break;
        case Qt::Key_F5:
            repaint();
            if (explorerOpened_)
                explorer_->refresh();
            break;
        default:
            QWidget::keyReleaseEvent(event);
        }
    });
}

void TfMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressPoint_ = event->position().toPoint();
    dragging_ = true;
    // Without FullDrag only a 4-pixel frame of the window moves.
    if (!settings_.FullDrag)
        setMask(WindowChrome::dragFrame(size()));
}

void TfMain::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        move(event->globalPosition().toPoint() - pressPoint_);
}

void TfMain::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        setBackgroundColor(kDefaultColor);
        return;
    }
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void TfMain::endDrag() {
    if (!dragging_)
        return;
    dragging_ = false;
    if (!settings_.FullDrag)
        clearMask();
}

void TfMain::closeEvent(QCloseEvent* event) {
    // Closing is allowed except while a CD rip runs; the steps run once, whatever started the close.
    if (cdPage_ != nullptr && cdPage_->ripping()) {
        event->ignore();
        guarded([] { throw ErrorDJ(QStringLiteral("Extracción de CD Audio en progreso.")); });
        return;
    }
    // A box of the start-up (an unreadable playlist) runs the message loop: a close from there waits until
    // the settings and playlists are all loaded, or its save would write half of them.
    if (shownOnce_ && !startedUp_ && !startupAborted_) {
        event->ignore();
        closeWaiting_ = true;
        return;
    }
    event->accept();
    if (closing_ || startupAborted_ || !shownOnce_)
        return;
    closing_ = true;
    // An open options window applies its fields and saves, as its own close does.
    if (conf_ != nullptr)
        conf_->close();
    FormCloseQuery();
    Q_EMIT shutDown();
}

bool TfMain::eventFilter(QObject* watched, QEvent* event) {
    // A child that takes the release for itself must not leave the window cut down to its drag frame.
    if (dragging_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this)
            endDrag();
    }
    if (event->type() == QEvent::ToolTip && !settings_.Hints) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TfMain::playlistPath(int deck) const {
    return options_.dataFolder + QStringLiteral("PList%1.dat").arg(deck);
}

void TfMain::gatherLiveState() {
    settings_.X = x();
    settings_.Y = y();
    settings_.Ancho = width();
    settings_.Alto = height();
    settings_.VerPaneles = shell_->panelsShown();
    settings_.IndPaneles = pcPaneles_->currentIndex();
    settings_.FocoSliders = deck1_.sVol->focusMarkVisible();
    settings_.AutoMix = decks_->autoMixDown();
    for (int i = 0; i < 2; ++i) {
        const TDJPlayer& d = deck(i + 1);
        settings_.Cancion[i] = d.lvLista->playlistModel()->selectedRow();
        settings_.Piloto[i] = d.sbPiloto->isChecked();
        settings_.Repetir[i] = d.sbRepetir->isChecked();
        settings_.KeyLock[i] = d.sbKey->isChecked();
        settings_.PrioridadDeck[i] = d.xp->priority();
        settings_.Formato[i] = d.Formato;
        settings_.Pos[i] = d.sPos->isEnabled() ? d.sPos->value() : -1;
        settings_.Vol[i] = d.sVol->value();
    }
    settings_.fx = fx_->state();
    if (!explorer_->folder().isEmpty())
        settings_.DirExp = QFile::encodeName(explorer_->folder());
    settings_.Split1 = explorer_->splitterPosition();
    settings_.eq = eqPage_->state();
    if (cdPage_->opened())
        settings_.UnidadCD = cdPage_->selectedDrive();
}

void TfMain::GrabaConfig() {
    gatherLiveState();
    PlaylistWriters writers;
    writers.deck1 = [this] { list1_.saveToFile(playlistPath(1)); };
    writers.deck2 = [this] { list2_.saveToFile(playlistPath(2)); };
    saveSettings(ini_, settings_, writers, iniPath());
}

void TfMain::FormCloseQuery() {
    try {
        QCoreApplication::processEvents();
        if (lcdThread_ != nullptr)
            lcdThread_->requestStop();
        for (TDJPlayer* d : {&deck1_, &deck2_})
            if (d->playingFlag == 1)
                d->xp->stop();
        detachDeckModules(*xp1_);
        detachDeckModules(*xp2_);
        // The keyring's answer decides whether the password is written to sonaro.ini.
        vault_->waitForPendingJobs(2000);
        GrabaConfig();
        if (cdPage_->opened())
            cdPage_->StopCdPlayback();
        logoutAtClose();
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("Ha ocurrido un error fatal al cerrar Sonaro.\r\n\r\n") + exceptionText(e) +
                            QStringLiteral("\r\n\r\nSonaro será terminado."));
    }
    fx_->hide();
}

THiloTM* TfMain::service() {
    if (service_ == nullptr) {
        THiloTM::Setup setup;
        setup.dataFolder = options_.dataFolder;
        setup.userName = [this] { return settings_.NombreUsuario; };
        setup.firstPort = [this] { return settings_.PuertoServidor; };
        setup.uploads = trovamesh_->transfers();
        setup.status = [this](const QString& text) { trovamesh_->setStatus(text); };
        setup.confirm = [this](const QString& question) { return confirm(this, question); };
        service_ = new THiloTM(setup, this);
    }
    return service_;
}

TfConf* TfMain::showOptions(int page) {
    if (conf_ == nullptr) {
        conf_ = new TfConf(*this);
        connect(conf_, &TfConf::newUserRequested, this, guardedSlot([this] { openNewUser(); }));
        // The community's addresses are deployment values, so they are edited here too.
        conf_->addTrovameshEdit(
            QStringLiteral("eServidorTrovamesh"), QStringLiteral("Servidor Trovamesh:"),
            [this] { return QString::fromLatin1(settings_.ServidorTrovamesh); },
            [this](const QString& text) { takeServiceHost(settings_.ServidorTrovamesh, text); }, 255);
        conf_->addTrovameshEdit(
            QStringLiteral("eServidorPrueba"), QStringLiteral("Servidor de prueba:"),
            [this] { return QString::fromLatin1(settings_.ServidorPrueba); },
            [this](const QString& text) { takeServiceHost(settings_.ServidorPrueba, text); }, 255);
    }
    if (page >= 0)
        conf_->showPage(page);
    conf_->show();
    conf_->raise();
    conf_->activateWindow();
    return conf_;
}

void TfMain::takeServiceHost(QByteArray& setting, const QString& text) {
    const QByteArray host = text.trimmed().toLatin1();
    if (host == setting)
        return;
    // Only a host name or address with an optional port can become part of the service's addresses.
    if (!ServiceConfig::validHost(host)) {
        showWarning(this, QStringLiteral("\"") + text +
                              QStringLiteral("\" no es un servidor valido (nombre o direccion, y si acaso \":puerto\"). "
                                             "Se conserva ") + QString::fromLatin1(setting) + QStringLiteral("."));
        return;
    }
    setting = host;
}

void TfMain::optionsClosed(TfConf* window) {
    if (conf_ == window)
        conf_ = nullptr;
}

QStringList TfMain::outputDeviceNames() const { return options_.outputDeviceNames(); }

void TfMain::changePassword(const QByteArray& password) {
    settings_.Contrasenia = password;
    vault_->store(password, [this](bool stored) { settings_.ContraseniaEnIni = !stored; });
    // The keyring's answer decides whether the save that follows writes the password to sonaro.ini.
    vault_->waitForPendingJobs(2000);
}

TfConf* TfMain::optionsWindow() const { return conf_; }
