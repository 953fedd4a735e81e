#pragma once

#include "FormFields.h"
#include "RecentLogins.h"
#include "ServiceStore.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The five scripts of the community service: each takes the form body a client posted and answers the plain
// reply texts the client compares with. Replies and values travel in Windows-1252.
//
// A request runs in up to three steps, so that the web front can keep Argon2 work off the threads that
// answer searches: begin() on a request thread does everything up to a password hash; check() runs that
// hash on the password pool; finish() completes the request on a request thread again. Wrong passwords are
// counted in the store (all processes over one database see them) and slow the guesser down.
class TrovameshService {
public:
    struct Settings {
        QByteArray minVersion = "2.65";
        int maxResults = 500;
        qint64 offlineAfterSeconds = 35 * 60; // a member with no login for this long counts as offline
        int maxFilesPerMember = 50000;
        bool trustClientIp = false; // publish the IPLocal the client names instead of the address it came from
        QByteArray loginKey;        // the secret behind remembered logins; empty: one of this process's own
    };
    struct Outcome {
        QByteArray reply;
        QByteArray note; // for the log: who and what happened, never a password
        int waitMs = 0;  // answer only after this long (a guesser's wrong password)
    };
    // A request waiting for its password hash.
    struct Pending {
        QByteArray script;
        FormFields fields;
        QString peerIp;
        QByteArray who;
        QByteArray password;
        ServiceStore::Member member; // nuevo.php: none yet
        int waitMs = 0;              // before the check: the address has guessed wrong too often
        bool passed = false;         // check(): the password matched
        QByteArray madeHash;         // check() for nuevo.php: the new member's hash
    };
    struct Step {
        Outcome outcome;               // the answer, when no hash is needed
        std::optional<Pending> check;  // otherwise: run check(), then finish()
    };
    struct Census {
        qint64 membersOnline = 0;
        qint64 files = 0;
    };

    static constexpr int kMinSearch = 3;
    static constexpr int kMaxSearch = 255;

    TrovameshService(ServiceStore& store, Settings settings);

    // script is the file name under /bintrova/ ("login.php"); peerIp the address the request came from.
    // Throws StoreError when the database fails.
    Step begin(const QByteArray& script, const QByteArray& body, const QString& peerIp);
    // The Argon2 work of a pending request; touches no database.
    static void check(Pending& pending);
    Outcome finish(Pending& pending);
    // All three steps on the calling thread.
    Outcome handle(const QByteArray& script, const QByteArray& body, const QString& peerIp);
    static bool knownScript(const QByteArray& script);
    Census census();

    // Seconds since the epoch; tests and the benchmark may move it.
    std::function<qint64()> now;

private:
    Step login(const QByteArray& script, const QByteArray& body, const QString& peerIp);
    Step nuevo(const QByteArray& body, const QString& peerIp);
    Step busca(const QByteArray& body);
    // After the password passed: the script's own work.
    Outcome passed(Pending& pending);
    // The password passed the full check lately, here or in another process sharing the key.
    bool passedLately(const ServiceStore::Member& member, const QByteArray& password, qint64 at);

    ServiceStore& store_;
    Settings settings_;
    RecentLogins recent_;
};
