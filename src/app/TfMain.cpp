#include "app/TfMain.h"

#include "app/ColorNames.h"
#include "app/DataFiles.h"
#include "app/PasswordVault.h"
#include "app/ProcessPriority.h"
#include "app/SaveSettings.h"
#include "common/ErrorDJ.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kPageNames[] = {"Explorador", "Volumen", "Ecualizador", "CD", "Trovamesh"};

} // namespace

TfMain::TfMain(StartupOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("TfMain"));
    setWindowTitle(QStringLiteral("Sonaro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FormCreate();
}

TfMain::~TfMain() = default;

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

    sbClose_ = new QToolButton(this);
    sbClose_->setObjectName(QStringLiteral("sbClose"));
    sbClose_->setText(QStringLiteral("x"));
    sbClose_->setToolTip(QStringLiteral("Cerrar"));
    sbClose_->setGeometry(kClientWidth - 24, 4, 18, 16);
    connect(sbClose_, &QToolButton::clicked, this, guardedSlot([this] { sbCloseClick(); }));

    buildLowerPages();
}

void TfMain::buildLowerPages() {
    pcPaneles_ = new QStackedWidget(this);
    pcPaneles_->setObjectName(QStringLiteral("pcPaneles"));
    pcPaneles_->setGeometry(4, kCollapsedHeight, kClientWidth - 8, kClientHeight - kCollapsedHeight - 4);
    for (const char* name : kPageNames) {
        auto* page = new QWidget(pcPaneles_);
        page->setObjectName(QString::fromLatin1(name));
        pcPaneles_->addWidget(page);
    }
}

void TfMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || startupAborted_)
        return;
    shownOnce_ = true;
    guarded([this] { FormShow(); });
}

void TfMain::FormShow() {
    // Settings: a missing or unreadable file leaves every key at its default.
    ini_.LoadFromFile(iniPath());
    settings_.readFrom(ini_);

    // A password found in an older sonaro.ini moves to the keyring; it leaves the file at the next save.
    if (!settings_.Contrasenia.isEmpty()) {
        vault_->store(settings_.Contrasenia);
    } else {
        vault_->load([this](const QByteArray& stored) {
            if (settings_.Contrasenia.isEmpty())
                settings_.Contrasenia = cutTo30(stored);
        });
    }

    move(settings_.X, settings_.Y);

    // The device list changed since the last save: both decks go back to the first device.
    const int devices = options_.outputDeviceCount ? options_.outputDeviceCount() : 0;
    if (settings_.NumDevices != devices)
        settings_.Device = {0, 0};
    settings_.NumDevices = devices;

    applyGeneralSettings();

    // Lower panels: the page that was open, any unknown index showing the explorer.
    const int page = settings_.IndPaneles;
    pcPaneles_->setCurrentIndex(page >= 1 && page <= 4 ? page : 0);
    if (!settings_.VerPaneles)
        setFixedHeight(kCollapsedHeight);

    welcomeOnFirstRun();
}

void TfMain::applyGeneralSettings() {
    setBackgroundColor(settings_.Color);
    // A refused priority is reported and start-up goes on at the priority the process has.
    guarded([this] { SetProcessPriority(settings_.Prioridad); });
}

void TfMain::welcomeOnFirstRun() {
    if (!settings_.FirstRun)
        return;
    // After the window is on screen, so the box has a window to sit on.
    postDeferredClick([this] {
        showInformation(this, QStringLiteral("Bienvenido(a) a Sonaro!\r\n\r\nPuesto que esta es la primera vez que "
                                             "ejecutas Sonaro es recomendable que le eches un ojo a la ayuda."));
        openHelp();
    });
}

void TfMain::openHelp() {
    const QString path = options_.dataFolder + QStringLiteral("sonaro.hlp");
    if (!QFileInfo::exists(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        raiseError(QStringLiteral("Error al abrir el archivo de ayuda ") + path +
                   QStringLiteral(", por favor verifica que el archivo se encuentre en el folder de Sonaro."));
}

void TfMain::postDeferredClick(std::function<void()> handler) {
    deferredClick_ = std::move(handler);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto click = std::exchange(deferredClick_, nullptr))
                guarded(click);
        },
        Qt::QueuedConnection);
}

void TfMain::setBackgroundColor(quint32 value) {
    settings_.Color = value;
    update();
}

void TfMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colorFromValue(settings_.Color));
}

void TfMain::sbCloseClick() { close(); }

void TfMain::closeEvent(QCloseEvent* event) {
    // Closing is always allowed; the steps run once, whatever started the close.
    event->accept();
    if (closing_ || startupAborted_ || !shownOnce_)
        return;
    closing_ = true;
    FormCloseQuery();
}

void TfMain::gatherLiveState() {
    settings_.X = x();
    settings_.Y = y();
    settings_.Ancho = width();
    settings_.Alto = height();
    settings_.VerPaneles = height() > kCollapsedHeight;
    settings_.IndPaneles = pcPaneles_->currentIndex();
}

void TfMain::GrabaConfig() {
    gatherLiveState();
    saveSettings(ini_, settings_, PlaylistWriters{}, iniPath());
}

void TfMain::FormCloseQuery() {
    try {
        QCoreApplication::processEvents();
        GrabaConfig();
        vault_->waitForPendingJobs(2000);
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("Ha ocurrido un error fatal al cerrar Sonaro.\r\n\r\n") + exceptionText(e) +
                            QStringLiteral("\r\n\r\nSonaro será terminado."));
    }
}
