#pragma once

#include <QString>

// The four proxy edits of the options window.
struct ProxyFields {
    QString hostFtp, portFtp, hostHttp, portHttp;
    bool operator==(const ProxyFields&) const = default;
};

// Reads a proxy list of name=value entries ("http=proxy:8080;ftp=proxy:2121", ';' or ',' between them) into
// the edits: each "ftp" / "http" value becomes the host, and up to 10 characters after its first ':' the port
// (taken out of the host). A missing entry empties its host and leaves its port as it was.
ProxyFields applyProxyEntries(const QString& proxyServer, ProxyFields fields);

// The same entries built from the desktop's proxy settings. From GNOME's (org.gnome.system.proxy): only in
// "manual" mode, one entry for each of http and ftp that has a host. Empty when no proxy is in use.
QString proxyEntriesFromGnome(const QString& mode, const QString& httpHost, int httpPort, const QString& ftpHost,
                              int ftpPort);
// From the http_proxy and ftp_proxy variables ("http://proxy:8080/" or plain "proxy:8080").
QString proxyEntriesFromEnvironment(const QString& httpProxy, const QString& ftpProxy);
