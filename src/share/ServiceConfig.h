#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// The settings the community client works with, copied from the program's settings before each use.
struct ServiceConfig {
    static constexpr const char* kDefaultService = "trovamesh.example.org";
    static constexpr const char* kDefaultProbe = "trovamesh.example.org";

    QByteArray userName;       // NombreUsuario (Windows-1252)
    QByteArray password;       // Contrasenia (Windows-1252); never logged nor shown
    QByteArray downloadFolder; // DirDescargas
    QString httpProxyHost;     // HostProxyHTTP; empty: direct
    quint16 httpProxyPort = 80;
    QString ftpProxyHost; // HostProxyFTP
    quint16 ftpProxyPort = 21;
    bool useFtpProxy = false;     // UsarProxy
    bool pickInterface = false;   // MostrarComboTCP: the user chose the interface, no test
    QByteArray interfaceAddress;  // InterfazTCP, dotted IPv4
    bool notifyDone = true;       // AvisameTermino: a message when a download completes
    QString serviceHost = QString::fromLatin1(kDefaultService); // ServidorTrovamesh, host[:port]
    QString probeHost = QString::fromLatin1(kDefaultProbe);     // ServidorPrueba, host[:port]
    QString dataFolder;           // with its trailing '/'
    int timeoutMs = 0;            // each request's time limit; 0: the HTTP client's own (15 s to connect, 60 s)

    // A host[:port] fit for an address: a name or IPv4 address, an optional port 1–65535.
    static bool validHost(const QByteArray& text);

    // "http://" + the service host + "/": the community's home page.
    QUrl homePage() const { return QUrl(QStringLiteral("http://") + serviceHost + QLatin1Char('/')); }
};

// How the client speaks to its user: a window shows message boxes, the headless tool prints lines.
struct ServiceMessages {
    std::function<void(const QString&)> error;
    std::function<void(const QString&)> info;
    std::function<void(const QString&)> status;
    std::function<void(const QUrl&)> openUrl;
};
