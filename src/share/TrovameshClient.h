#pragma once

#include "share/PostToService.h"
#include "share/ServiceConfig.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class FtpClient;

// What an operation left for the user to read; the logout fills one on the service thread and the window
// thread shows it.
struct ServiceNotice {
    enum class Kind { None, Error, Info };
    Kind kind = Kind::None;
    QString text;
    QUrl open; // an address to open in the browser after the message
};

// The client of the community service: the requests, the replies each one recognises and the account
// state (logged in or not, the address that answered last, the banner link). Runs on the window thread;
// only the logout job it hands out runs elsewhere.
class TrovameshClient {
public:
    static constexpr const char* kVersion = "2.65";
    static constexpr int kLogoutTimeoutMs = 4000; // below the 5 s the window waits at closing

    TrovameshClient(ServiceConfig config, ServiceMessages messages);

    ServiceConfig& config() { return config_; }
    const ServiceConfig& config() const { return config_; }
    // The port the file server listens on, announced by login and registration.
    void setServerPort(quint16 port) { serverPort_ = port; }
    quint16 serverPort() const { return serverPort_; }
    bool loggedIn() const { return loggedIn_; }
    // Runs once a login completes (search enabled, timer on) and when the logout begins.
    std::function<void()> onLoggedIn, onLoggedOut;

    // "http://" + the service host + "/bintrova/" until a request answers, then the address that answered.
    QUrl serviceBase() const;
    const QUrl& bannerLink() const { return bannerLink_; }

    // A POST to a script of the service; a success remembers the address (and port) that answered.
    PostResult post(const QByteArray& script, const QByteArray& body);
    QByteArray loginBody() const;
    QByteArray registrationBody(const QString& nick, const QString& password, const QString& email,
                                const QString& firstName, const QString& paterno, const QString& materno) const;

    // The interactive login: rescans the shared folders, logs in, uploads SrdFiles.dat. A rejected upload
    // throws; every other outcome is a message.
    void Login();
    // After a login's scan: the status text about files left out for their names, or empty.
    const QString& scanNote() const { return scanNote_; }
    // The silent login of every 30 minutes; throws with the text to show.
    void Relogin();
    // Sends SrdFiles.dat's file lines; throws when the service rejects them.
    void UploadSharedFiles();
    // Starts the logout: clears the flag and answers the job that posts it, or nothing when not logged in.
    // The job runs on any thread and fills notice.
    std::function<void()> beginLogout(const std::shared_ptr<ServiceNotice>& notice);
    void show(const ServiceNotice& notice) const;

    // Finds the local address that reaches the probe FTP server and stores it as the interface; throws
    // HttpError(255, "No se puede alcanzar el sistema.") when none does.
    void DetectInterface(FtpClient& worker);
    // Fetches the banner and its link; answers the saved Banner.gif's path. Throws when the service has none.
    QString LoadBanner();

private:
    ServiceTarget target() const;

    ServiceConfig config_;
    ServiceMessages messages_;
    quint16 serverPort_ = 21;
    bool loggedIn_ = false;
    QUrl remembered_;
    QUrl bannerLink_;
    QString scanNote_;
};
