#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <sodium.h>

// Which password last passed the full hash check for a member, remembered for a few minutes, so that the
// upload a client sends right after its login does not pay for a second Argon2 verification. Only a keyed
// BLAKE2b digest of the stored hash and the password is kept, under a key made when the server starts; a
// wrong password never matches it and still goes through the full check, so guessing costs the same.
class RecentLogins {
public:
    static constexpr qint64 kSeconds = 10 * 60;
    static constexpr int kCapacity = 100000;

    RecentLogins();
    ~RecentLogins();
    RecentLogins(const RecentLogins&) = delete;
    RecentLogins& operator=(const RecentLogins&) = delete;

    // True when this password passed for this stored hash less than kSeconds before now.
    bool passed(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now);
    void remember(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now);

private:
    struct Entry {
        QByteArray digest;
        qint64 since = 0;
    };
    QByteArray digest(const QByteArray& passHash, const QByteArray& password) const;

    unsigned char key_[crypto_generichash_KEYBYTES];
    QMutex lock_;
    QHash<qint64, Entry> entries_; // guarded by lock_
};
