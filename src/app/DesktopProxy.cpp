/*
 * Reads the desktop proxy by asking the gsettings tool for GNOME's proxy mode and its HTTP and FTP
 * hosts and ports, which go to proxyEntriesFromGnome. When gsettings is not on the path, or the
 * mode cannot be read, the http_proxy and ftp_proxy variables go to proxyEntriesFromEnvironment
 * instead.
 */
#include "app/DesktopProxy.h"

#include "app/ProxyEntries.h"

#include <QProcess>
#include <QStandardPaths>
#include <optional>

namespace {

// One gsettings value, without GVariant quotes; nothing when gsettings or the schema is missing.
std::optional<QString> gsetting(const QString& schema, const QString& key) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    // A run that fails, exits non-zero or takes longer than two seconds is killed and counts as no
    // value.
    if (!p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(500);
        return std::nullopt;
    }
    QString value = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Example: 'manual' becomes manual.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value;
}

int portValue(const std::optional<QString>& text) {
    if (!text)
        return 0;
    QString t = *text;
    // Example: "uint32 8080" gives 8080; a missing value, or text that is no number, gives 0.
    t.remove(QStringLiteral("uint32 "));
    return t.toInt();
}

} // namespace

QString desktopProxyEntries() {
    const QString schema = QStringLiteral("org.gnome.system.proxy");
    if (!QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) {
        if (const auto mode = gsetting(schema, QStringLiteral("mode"))) {
            const auto http = schema + QStringLiteral(".http");
            const auto ftp = schema + QStringLiteral(".ftp");
            // A missing host is passed as empty text.
            return proxyEntriesFromGnome(*mode, gsetting(http, QStringLiteral("host")).value_or(QString()),
                                         portValue(gsetting(http, QStringLiteral("port"))),
                                         gsetting(ftp, QStringLiteral("host")).value_or(QString()),
                                         portValue(gsetting(ftp, QStringLiteral("port"))));
        }
    }
    return proxyEntriesFromEnvironment(qEnvironmentVariable("http_proxy"), qEnvironmentVariable("ftp_proxy"));
}
