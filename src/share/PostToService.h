#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

// Where a service request goes and through which proxy.
struct ServiceTarget {
    QUrl base;           // ends in "/bintrova/"
    QString proxyHost;   // empty: direct
    quint16 proxyPort = 80;
    int timeoutMs = 0;   // 0: the HTTP client's own limits
};

struct PostResult {
    int status = 0;     // 0, or the HTTP layer's failure code
    QString message;    // "OK", or the failure's text
    QByteArray reply;   // the service's plain-text answer
    QUrl answeredBy;    // "http://" + the address that answered + ":" + port + "/bintrova/"; empty on failure
    QUrl location;      // the final address after redirections; empty on failure
};

// One POST of a form-encoded body to a script of the service, on a client of its own, from any thread. The
// body goes unchanged; the calling thread's events keep running while it waits.
PostResult PostToService(const ServiceTarget& target, const QByteArray& script, const QByteArray& body);
