// The main window's side of the community service: the service button and the logout at closing.
#include "app/TfMain.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/MessageBoxes.h"
#include "app/TfConf.h"
#include "share/DownloadListKeeper.h"
#include "share/THiloTM.h"
#include "share/TfNewUser.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshConnect.h"
#include "share/TransferList.h"
#include "share/TrovameshPage.h"
#include "widgets/SkinButton.h"

#include <QFileInfo>
#include <QMovie>
#include <QStackedWidget>

namespace {
// Parses the settings' bytes as a decimal port: text that does not parse, 0, or anything above
// 65535 gives the fallback, so "8080" gives 8080 while "" or "70000" give the fallback.
quint16 portOf(const QByteArray& text, quint16 fallback) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : fallback;
}
} // namespace

// Builds a fresh config from the stored settings on every call, so a caller gets the settings as
// they stand at that moment; the proxy ports fall back to 80 for HTTP and 21 for FTP.
ServiceConfig TfMain::serviceConfig() const {
    ServiceConfig c;
    c.userName = settings_.NombreUsuario;
    c.password = settings_.Contrasenia;
    c.downloadFolder = settings_.DirDescargas;
    c.httpProxyHost = QString::fromUtf8(settings_.HostProxyHTTP);
    c.httpProxyPort = portOf(settings_.PuertoProxyHTTP, 80);
    c.ftpProxyHost = QString::fromUtf8(settings_.HostProxyFTP);
    c.ftpProxyPort = portOf(settings_.PuertoProxyFTP, 21);
    c.useFtpProxy = settings_.UsarProxy;
    c.pickInterface = settings_.MostrarComboTCP;
    c.interfaceAddress = settings_.InterfazTCP;
    c.notifyDone = settings_.AvisameTermino;
    c.serviceHost = QString::fromLatin1(settings_.ServidorTrovamesh);
    c.probeHost = QString::fromLatin1(settings_.ServidorPrueba);
    c.dataFolder = options_.dataFolder;
    return c;
}

// Makes the client on the first call and returns the same one afterwards. That first call also
// ties login and logout to the service timer, the search box and the transfer list, attaches the
// downloads, and wires the banner's link.
TrovameshClient& TfMain::ensureServiceClient() {
    if (client_)
        return *client_;
    THiloTM* tm = service();
    const ServiceConfig config = serviceConfig();
    ServiceMessages messages;
    messages.error = [this](const QString& text) { showError(this, text); };
    messages.info = [this](const QString& text) { showInformation(this, text); };
    messages.status = [this](const QString& text) { trovamesh_->setStatus(text); };
    messages.openUrl = [this](const QUrl& url) { options_.openUrl(url); };
    client_ = std::make_unique<TrovameshClient>(config, messages);
    // On login the run is marked so the list is saved at closing, and the keeper starts only if
    // the transfer list has already been opened. The timer that starts here drives the download
    // scheduler.
    client_->onLoggedIn = [this, tm] {
        loggedInThisRun_ = true;
        if (listKeeper_ != nullptr)
            listKeeper_->start();
        trovamesh_->setSearchEnabled(true);
        trovamesh_->transfers()->setEnabled(true);
        tm->timer().start();
    };
    // On logout the timer stops, so the scheduler stops ticking; the transfer list is left
    // enabled.
    client_->onLoggedOut = [this, tm] {
        tm->timer().stop();
        trovamesh_->setSearchEnabled(false);
    };
    attachDownloads(*tm);
    connect(trovamesh_, &TrovameshPage::bannerClicked, this, [this] { options_.openUrl(client_->bannerLink()); });
    return *client_;
}

void TfMain::openNewUser() {
    TrovameshClient& client = ensureServiceClient();
    // The config is reloaded before the window opens, since the options may have changed after the
    // client was made.
    client.config() = serviceConfig();
    TfNewUser::Hooks hooks;
    hooks.error = [this](const QString& text) { showError(this, text); };
    // A new account fills the options window's fields, as if the user had typed them.
    hooks.registered = [this](const QString& nick, const QString& password) {
        settings_.NombreUsuario = cutTo30(toCp1252(nick));
        changePassword(cutTo30(toCp1252(password)));
        if (conf_ != nullptr)
            conf_->showAccount(settings_.NombreUsuario, settings_.Contrasenia);
    };
    // The new-user window sits over the options window when there is one, and over the main window
    // otherwise; WA_DeleteOnClose frees it when it closes.
    QWidget* parent = conf_ != nullptr ? static_cast<QWidget*>(conf_) : this;
    auto* window = new TfNewUser(client, service()->worker(0), hooks, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TfMain::sbTMusicClick() {
    showLowerPage(4);
    // Only the first press opens the transfer list, reading DownLst.dat, and loads the saved
    // banner; later presses go straight to the settings check.
    if (!servicePressed_) {
        servicePressed_ = true;
        openTransferList();
        // The banner of the last connection shows until the service sends a fresh one.
        const QString lastBanner = options_.dataFolder + QStringLiteral("Banner.gif");
        if (trovamesh_->bannerMovie() == nullptr && QFileInfo::exists(lastBanner))
            trovamesh_->setBanner(lastBanner);
        if (trovamesh_->bannerMovie() != nullptr)
            trovamesh_->bannerMovie()->start();
    }
    // With settings missing, the options open at page 3 and no client is made.
    const ServiceConfig config = serviceConfig();
    const QString missing = missingServiceSettings(config);
    if (!missing.isEmpty()) {
        showError(this, missing);
        showOptions(3); // the sharing-service page, where the missing settings go
        return;
    }
    THiloTM* tm = service();
    TrovameshClient& client = ensureServiceClient();
    // Once logged in, a further press only shows the page.
    if (client.loggedIn())
        return;
    // The client keeps the config it had when it was made, so each login attempt reloads it from
    // the current settings.
    client_->config() = config;

    auto* button = findChild<SkinButton*>(QStringLiteral("sbTMusic"));
    if (button != nullptr) {
        // The button stays disabled while connectToService runs, and is restored afterwards
        // whatever the outcome.
        button->setText(QStringLiteral("Espera..."));
        button->setEnabled(false);
    }
    ConnectHooks hooks;
    hooks.status = [this](const QString& text) { trovamesh_->setStatus(text); };
    hooks.error = [this](const QString& text) { showError(this, text); };
    hooks.generalError = [this](const QString& text) { showError(this, text); };
    hooks.bannerLoaded = [this](const QString& path) { trovamesh_->setBanner(path); };
    connectToService(*client_, *tm, hooks);
    // The interface the test found is the one the next run starts from.
    settings_.InterfazTCP = client_->config().interfaceAddress;
    if (button != nullptr) {
        button->setText(QStringLiteral("Trovamesh"));
        button->setEnabled(true);
    }
    trovamesh_->transfers()->setEnabled(true);
}

void TfMain::logoutAtClose() {
    // Without a service nothing was started, so nothing is stopped and this path does not save the
    // list either.
    if (service_ == nullptr)
        return;
    auto notice = std::make_shared<ServiceNotice>();
    // With no client, Stop is handed an empty function.
    std::function<void()> logout = client_ ? client_->beginLogout(notice) : std::function<void()>();
    // The logout runs on the service's own thread; closing waits for it 5 s at most.
    if (service_->Stop(logout) && client_)
        client_->show(*notice);
    // The list is saved only after the service has been stopped.
    saveDownloadListAtClose();
}
