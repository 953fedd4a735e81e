/*
 * Sends one form POST to a service script and packs the outcome into a PostResult. The script path
 * is resolved against the target's base URL, and a proxy and timeouts are applied when set. An
 * HttpError becomes the result's status and message instead of escaping. On success the result
 * also holds the reply location and, without a proxy, a URL built from the address that answered.
 */
#include "share/PostToService.h"

#include "net/HttpClient.h"

PostResult PostToService(const ServiceTarget& target, const QByteArray& script, const QByteArray& body) {
    HttpClient http;
    http.setProxy(target.proxyHost, target.proxyPort);
    // A timeout of zero or less leaves HttpClient's own timeouts in place.
    if (target.timeoutMs > 0) {
        http.setConnectTimeout(target.timeoutMs);
        http.setRequestTimeout(target.timeoutMs);
    }
    const QUrl url = target.base.resolved(QUrl(QString::fromLatin1(script)));
    PostResult result;
    try {
        result.reply = http.post(url, body);
    } catch (const HttpError& e) {
        result.status = e.code();
        result.message = e.text();
        return result;
    }
    result.status = 0;
    result.message = QStringLiteral("OK");
    result.location = http.location();
    // Through a proxy the address reached is the proxy's, which is no address of the service.
    if (target.proxyHost.isEmpty()) {
        QHostAddress peer = http.peerAddress();
        bool v4 = false;
        const quint32 ip4 = peer.toIPv4Address(&v4);
        if (v4)
            peer = QHostAddress(ip4);
        if (!peer.isNull()) {
            QUrl answered;
            answered.setScheme(QStringLiteral("http"));
            answered.setHost(peer.toString());
            // The port comes from the reply's location, or 80 when the location names none.
            answered.setPort(http.location().port(80));
            answered.setPath(QStringLiteral("/bintrova/"));
            result.answeredBy = answered;
        }
    }
    return result;
}
