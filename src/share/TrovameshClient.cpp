/*
 * Talks to the community service through HTTP POSTs: login and silent relogin, the upload of the
 * shared-file list, the logout and the banner, plus an FTP probe that picks the local interface.
 * Every POST except the logout's goes through post, which remembers the address that answered, so
 * later requests go straight there. Replies are compared with the ServiceReplies values. Login
 * turns an unexpected reply into a message, while Relogin and a rejected upload throw instead.
 * loginBody announces serverPort_, so setServerPort has to come before Login.
 */
#include "share/TrovameshClient.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "common/ServiceReplies.h"
#include "net/FtpClient.h"
#include "net/HttpClient.h"
#include "net/LocalAddresses.h"
#include "share/FormEncode.h"
#include "share/ScanSharedFolders.h"
#include "share/SharedFolders.h"

#include <QFile>
#include <algorithm>

namespace {

using namespace ServiceReplies;

// The anonymous login of the interface test.
const QByteArray kProbeUser = "anonymous";
const QByteArray kProbePassword = "sonaro@trovamesh.org";

QString unknownUserText(const QByteArray& user) {
    return QStringLiteral("El nombre de usuario ") + fromCp1252(user) +
           QStringLiteral("! es invalido, por favor revisalo.");
}
const char* const kWrongPasswordText =
    "La contraseña que has especificado es incorrecta, intenta escribiendola de nuevo.";
const char* const kTooOldReason = "Esta versión de Sonaro es muy vieja para poder usar Trovamesh, puedes encontrar "
                                  "una nueva versión en ";
const char* const kReloginError = "Ha ocurrido un error al comunicarme con el servidor: ";

// host[:port] split; the port defaults as given.
void splitHostPort(const QString& text, QString& host, quint16& port, quint16 fallback) {
    const QUrl url(QStringLiteral("ftp://") + text);
    host = url.host().isEmpty() ? text : url.host();
    port = quint16(url.port(fallback));
}

void notify(const std::function<void(const QString&)>& sink, const QString& text) {
    if (sink)
        sink(text);
}

} // namespace

// config_ is declared before bannerLink_, so homePage reads the config that was moved in. The
// banner thus has a link before LoadBanner reads one.
TrovameshClient::TrovameshClient(ServiceConfig config, ServiceMessages messages)
    : config_(std::move(config)), messages_(std::move(messages)), bannerLink_(config_.homePage()) {}

QUrl TrovameshClient::serviceBase() const {
    if (!remembered_.isEmpty())
        return remembered_;
    return QUrl(QStringLiteral("http://") + config_.serviceHost + QStringLiteral("/bintrova/"));
}

ServiceTarget TrovameshClient::target() const {
    ServiceTarget t;
    t.base = serviceBase();
    t.proxyHost = config_.httpProxyHost;
    t.proxyPort = config_.httpProxyPort;
    t.timeoutMs = config_.timeoutMs;
    return t;
}

PostResult TrovameshClient::post(const QByteArray& script, const QByteArray& body) {
    PostResult result = PostToService(target(), script, body);
    // Only a transport success that names its answering address replaces remembered_; a failure
    // keeps the last good address.
    if (result.status == 0 && !result.answeredBy.isEmpty())
        remembered_ = result.answeredBy;
    return result;
}

QByteArray TrovameshClient::loginBody() const {
    // The Puerto field is serverPort_, which stays 21 until setServerPort is called.
    return "&Usuario=" + FormEncode(config_.userName) + "&Contras=" + FormEncode(config_.password) + "&Version=" +
           QByteArray(kVersion) + "&IPLocal=" + FormEncode(config_.interfaceAddress) + "&Puerto=" +
           QByteArray::number(serverPort_);
}

QByteArray TrovameshClient::registrationBody(const QString& nick, const QString& password, const QString& email,
                                             const QString& firstName, const QString& paterno,
                                             const QString& materno) const {
    return "Nick=" + FormEncode(nick) + "&Pass=" + FormEncode(password) + "&Email=" + FormEncode(email) +
           "&Nombre=" + FormEncode(firstName) + "&Paterno=" + FormEncode(paterno) + "&Materno=" +
           FormEncode(materno) + "&IP=" + FormEncode(config_.interfaceAddress) + "&Puerto=" +
           QByteArray::number(serverPort_);
}

void TrovameshClient::Login() {
    // A client that is already logged in only re-authenticates, with no rescan. Relogin throws
    // instead of showing messages.
    if (loggedIn_) {
        Relogin();
        return;
    }
    int leftOut = 0;
    // The rescan comes before the request, so SrdFiles.dat is current when UploadSharedFiles reads
    // it after a successful login.
    ScanSharedFolders(config_.dataFolder, messages_.status, &leftOut);
    scanNote_ = leftOutNote(leftOut);
    loggedIn_ = false;
    const PostResult r = post("login.php", loginBody());
    if (r.status != 0) {
        notify(messages_.error, QStringLiteral("Error al entrar a Trovamesh:") + r.message);
        return;
    }
    if (r.reply == kUnknownUser) {
        notify(messages_.error, unknownUserText(config_.userName));
    } else if (r.reply == kWrongPassword) {
        notify(messages_.error, QString::fromUtf8(kWrongPasswordText));
    } else if (r.reply == kLoginOk) {
        notify(messages_.status, QStringLiteral("Actualizando base de datos..."));
        // The upload runs before loggedIn_ is set. If the service rejects the list, the throw
        // leaves the client logged out and onLoggedIn uncalled.
        UploadSharedFiles();
        loggedIn_ = true;
        if (onLoggedIn)
            onLoggedIn();
    } else if (r.reply == kTooOld) {
        // The too-old reply shows the reason followed by the home page, then opens that page if an
        // opener is set.
        const QUrl home = config_.homePage();
        notify(messages_.info, QStringLiteral("Truco dice:\r\n  \"") + fromCp1252(r.reply) +
                                   QStringLiteral("\"\r\n\r\nRazón: ") + QString::fromUtf8(kTooOldReason) +
                                   home.toString());
        if (messages_.openUrl)
            messages_.openUrl(home);
    } else {
        // Any other reply is shown as it came, through fromCp1252.
        notify(messages_.info, fromCp1252(r.reply));
    }
}

void TrovameshClient::Relogin() {
    // This sends the same body as Login, but every outcome except kLoginOk throws with a text for
    // the caller to show.
    const PostResult r = post("login.php", loginBody());
    const QString prefix = QString::fromUtf8(kReloginError);
    if (r.status != 0)
        raiseError(prefix + r.message);
    if (r.reply == kLoginOk)
        return;
    if (r.reply == kUnknownUser)
        raiseError(prefix + QStringLiteral("Nombre de usuario invalido."));
    if (r.reply == kWrongPassword)
        raiseError(prefix + QStringLiteral("Contraseña incorrecta."));
    if (r.reply == kTooOld)
        raiseError(prefix + QStringLiteral("Version antigua de Sonaro."));
    raiseError(fromCp1252(r.reply));
}

void TrovameshClient::UploadSharedFiles() {
    // With no SrdFiles.dat there is nothing to send and no error.
    QFile file(srdFilesPath(config_.dataFolder));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("No se pudo leer ") + file.fileName());
    QByteArray files;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Both kinds of line end are chopped, so the lines are rejoined with "\r\n" whatever the
        // file used.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Folder lines start with '*'; an empty line carries nothing.
        if (line.isEmpty() || line.startsWith('*'))
            continue;
        files += line + "\r\n";
    }
    // A transport failure only produces a message, whereas any answer other than kFilesOk throws.
    const PostResult r = post("recibedb.php", "Usuario=" + FormEncode(config_.userName) + "&Contras=" +
                                                  FormEncode(config_.password) + "&Archivos=" + FormEncode(files));
    if (r.status != 0) {
        notify(messages_.error, QStringLiteral("Error fatal al enviar la base de datos: ") + r.message);
        return;
    }
    if (r.reply != kFilesOk)
        raiseError(QStringLiteral("El servidor ha rechazado la base de datos: \"") + fromCp1252(r.reply) +
                   QLatin1Char('"'));
}

std::function<void()> TrovameshClient::beginLogout(const std::shared_ptr<ServiceNotice>& shared) {
    // When not logged in, the result is an empty function, which the caller must test before
    // running it.
    if (!loggedIn_)
        return {};
    // The flag drops and onLoggedOut runs before the request is sent, so the client counts as
    // logged out even if the logout post fails.
    loggedIn_ = false;
    if (onLoggedOut)
        onLoggedOut();
    ServiceTarget t = target();
    // The job waits at most kLogoutTimeoutMs. A timeout of 10000 becomes 4000, 2500 stays 2500,
    // and 0 or less becomes 4000.
    t.timeoutMs = t.timeoutMs > 0 ? std::min(t.timeoutMs, kLogoutTimeoutMs) : kLogoutTimeoutMs;
    const QByteArray body = loginBody();
    const QByteArray user = config_.userName;
    const QUrl home = config_.homePage();
    // Everything is captured by value, and PostToService is called instead of post. The job
    // therefore touches no member of the client, remembered_ included, and writes only the shared
    // notice.
    return [t, body, user, home, shared] {
        ServiceNotice& notice = *shared;
        const PostResult r = PostToService(t, "logout.php", body);
        if (r.status != 0) {
            notice = {ServiceNotice::Kind::Error, QStringLiteral("Error al salir de Trovamesh:") + r.message, {}};
        } else if (r.reply == kUnknownUser) {
            notice = {ServiceNotice::Kind::Error, unknownUserText(user), {}};
        } else if (r.reply == kWrongPassword) {
            notice = {ServiceNotice::Kind::Error, QString::fromUtf8(kWrongPasswordText), {}};
        } else if (r.reply == kTooOld) {
            notice = {ServiceNotice::Kind::Info, QString::fromUtf8(kTooOldReason) + home.toString(), home};
        } else if (r.reply != kLogoutOk) {
            notice = {ServiceNotice::Kind::Info, fromCp1252(r.reply), {}};
        }
    };
}

void TrovameshClient::show(const ServiceNotice& notice) const {
    if (notice.kind == ServiceNotice::Kind::Error)
        notify(messages_.error, notice.text);
    else if (notice.kind == ServiceNotice::Kind::Info)
        notify(messages_.info, notice.text);
    // The address opens after any message, and even when the kind is None.
    if (!notice.open.isEmpty() && messages_.openUrl)
        messages_.openUrl(notice.open);
}

void TrovameshClient::DetectInterface(FtpClient& worker) {
    // If the configured interface is still among the local addresses, it moves to the front and is
    // tried first; otherwise the setting is cleared.
    QByteArrayList addresses = localIPv4Addresses();
    const qsizetype chosen = addresses.indexOf(config_.interfaceAddress);
    if (!config_.interfaceAddress.isEmpty() && chosen >= 0)
        addresses.swapItemsAt(0, chosen);
    else
        config_.interfaceAddress.clear();

    QString probeHost;
    quint16 probePort = 21;
    splitHostPort(config_.probeHost, probeHost, probePort, 21);
    bool found = false;
    for (const QByteArray& address : addresses) {
        worker.setLocalAddress(QHostAddress(QString::fromLatin1(address)));
        worker.setPassword(kProbePassword);
        // Through the FTP proxy, the probe host travels in the user name as kProbeUser@host and
        // the connection is passive. Without the proxy, it connects to the probe host and port in
        // active mode.
        if (config_.useFtpProxy) {
            worker.setHostName(config_.ftpProxyHost);
            worker.setPort(config_.ftpProxyPort);
            worker.setUserName(kProbeUser + '@' + probeHost.toUtf8());
            worker.setPassive(true);
        } else {
            worker.setHostName(probeHost);
            worker.setPort(probePort);
            worker.setUserName(kProbeUser);
            worker.setPassive(false);
        }
        // The first address that connects and logs in becomes the interface and ends the search.
        if (worker.connectAndLogin()) {
            config_.interfaceAddress = address;
            found = true;
            break;
        }
    }
    // The worker goes back to what downloads expect of it.
    worker.setLocalAddress(QHostAddress::AnyIPv4);
    // Only the address, port and mode are reset here; the host and user name stay as the last
    // probe set them.
    worker.setPort(21);
    worker.setPassive(false);
    // An HttpError lets connectToService report this as a network failure rather than a general
    // error.
    if (!found)
        throw HttpError(255, QStringLiteral("No se puede alcanzar el sistema."));
}

QString TrovameshClient::LoadBanner() {
    HttpClient http;
    http.setProxy(config_.httpProxyHost, config_.httpProxyPort);
    // A timeout of zero or less leaves HttpClient's own timeouts in place.
    if (config_.timeoutMs > 0) {
        http.setConnectTimeout(config_.timeoutMs);
        http.setRequestTimeout(config_.timeoutMs);
    }
    const QString web = QStringLiteral("http://") + config_.serviceHost + QStringLiteral("/trovamesh/");
    const QUrl bannerUrl(web + QStringLiteral("dbanner.gif"));
    const QByteArray banner = http.get(bannerUrl);
    // An empty body, or a location that differs from the URL asked for, counts as no banner.
    if (banner.isEmpty() || http.location() != bannerUrl)
        raiseError(QStringLiteral("No se encontró el archivo dbanner.gif, servicio no disponible."));
    // "Banner.gif" is appended straight to dataFolder, with no separator added.
    const QString bannerPath = config_.dataFolder + QStringLiteral("Banner.gif");
    QFile gif(bannerPath);
    if (!gif.open(QIODevice::WriteOnly | QIODevice::Truncate) || gif.write(banner) != banner.size())
        raiseError(QStringLiteral("No se pudo guardar ") + bannerPath);
    gif.close();

    const QUrl linkUrl(web + QStringLiteral("durl.txt"));
    const QByteArray link = http.get(linkUrl);
    if (link.isEmpty() || http.location() != linkUrl)
        raiseError(QStringLiteral("No se encontró el archivo dURL.txt, servicio no disponible."));
    // Only the first line matters, so it is read straight from memory rather than through dURL.txt.
    QByteArray first = link.left(link.indexOf('\n') < 0 ? link.size() : link.indexOf('\n')).trimmed();
    const QUrl target = QUrl::fromUserInput(QString::fromUtf8(first));
    // Only a web address opens from the banner.
    if (target.isValid() && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")))
        bannerLink_ = target;
    return bannerPath;
}
