/*
 * Converts between proxy lists of name=host:port entries and the options window's four edits.
 * applyProxyEntries reads such a list into the edits. The two builders write the same form from
 * GNOME settings or from environment variables, putting http first and leaving out any side
 * without a host.
 */
#include "app/ProxyEntries.h"

#include <QStringList>
#include <QUrl>

namespace {

void takeEntry(const QStringList& entries, const QString& name, QString& host, QString& port) {
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Names are compared trimmed and ignoring case; only the first matching entry is used.
        if (eq < 0 || entry.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        host = entry.mid(eq + 1).trimmed();
        const qsizetype colon = host.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            // Example: "proxy:8080" splits into host "proxy" and port "8080". With more than 10
            // characters after the colon, only 10 become the port, and the rest stays joined to
            // the host once the colon and the port are removed. With no colon, the port keeps its
            // earlier value.
            port = host.mid(colon + 1, 10);
            host.remove(colon, 1 + port.size());
        }
        return;
    }
    host.clear();
}

QString entry(const QString& name, const QString& host, int port) {
    if (host.isEmpty())
        return {};
    // A port of 0 or less is left out: ("http", "proxy", 0) gives "http=proxy".
    return port > 0 ? name + QLatin1Char('=') + host + QLatin1Char(':') + QString::number(port)
                    : name + QLatin1Char('=') + host;
}

QString joined(const QString& a, const QString& b) {
    // The ';' goes in only when both sides are non-empty, so a missing entry leaves no stray
    // separator.
    if (a.isEmpty() || b.isEmpty())
        return a + b;
    return a + QLatin1Char(';') + b;
}

// "http://user@proxy:8080/" or "proxy:8080" → "proxy:8080".
QString hostAndPort(const QString& variable) {
    const QString text = variable.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // QUrl::port() answers -1 when no port was given, so the host then stands alone.
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

} // namespace

ProxyFields applyProxyEntries(const QString& proxyServer, ProxyFields fields) {
    QString list = proxyServer;
    // Both separators are accepted by turning ';' into ','. SkipEmptyParts drops the empty pieces
    // that doubled separators would leave.
    list.replace(QLatin1Char(';'), QLatin1Char(','));
    const QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    takeEntry(entries, QStringLiteral("ftp"), fields.hostFtp, fields.portFtp);
    takeEntry(entries, QStringLiteral("http"), fields.hostHttp, fields.portHttp);
    return fields;
}

QString proxyEntriesFromGnome(const QString& mode, const QString& httpHost, int httpPort, const QString& ftpHost,
                              int ftpPort) {
    if (mode != QLatin1String("manual"))
        return {};
    return joined(entry(QStringLiteral("http"), httpHost.trimmed(), httpPort),
                  entry(QStringLiteral("ftp"), ftpHost.trimmed(), ftpPort));
}

QString proxyEntriesFromEnvironment(const QString& httpProxy, const QString& ftpProxy) {
    const QString http = hostAndPort(httpProxy);
    const QString ftp = hostAndPort(ftpProxy);
    return joined(http.isEmpty() ? QString() : QStringLiteral("http=") + http,
                  ftp.isEmpty() ? QString() : QStringLiteral("ftp=") + ftp);
}
