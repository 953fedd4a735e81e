#pragma once

#include "RecentLogins.h"
#include "ServiceStore.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The five scripts of the community service: each takes the form body a client posted and answers the plain
// reply texts the client compares with. Replies and values travel in Windows-1252.
class TrovameshService {
public:
    struct Settings {
        QByteArray minVersion = "2.65";
        int maxResults = 500;
        qint64 offlineAfterSeconds = 35 * 60; // a member with no login for this long counts as offline
        int maxFilesPerMember = 50000;
        bool trustClientIp = false; // publish the IPLocal the client names instead of the address it came from
    };
    struct Outcome {
        QByteArray reply;
        QByteArray note; // for the log: who and what happened, never a password
    };

    static constexpr int kMinSearch = 3;
    static constexpr int kMaxSearch = 255;

    TrovameshService(ServiceStore& store, Settings settings);

    // script is the file name under /bintrova/ ("login.php"); peerIp the address the request came from.
    // Throws StoreError when the database fails.
    Outcome handle(const QByteArray& script, const QByteArray& body, const QString& peerIp);
    static bool knownScript(const QByteArray& script);

    // Seconds since the epoch; tests and the benchmark may move it.
    std::function<qint64()> now;

private:
    struct Auth {
        QByteArray refusal; // empty when the member is who they say
        qint64 memberId = 0;
    };

    Outcome login(const QByteArray& body, const QString& peerIp);
    Outcome logout(const QByteArray& body);
    Outcome nuevo(const QByteArray& body, const QString& peerIp);
    Outcome recibedb(const QByteArray& body);
    Outcome busca(const QByteArray& body);
    Auth authenticate(const QByteArray& nick, const QByteArray& password, const QByteArray* version);

    ServiceStore& store_;
    Settings settings_;
    RecentLogins recent_;
};
