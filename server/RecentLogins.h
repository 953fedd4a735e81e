#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <sodium.h>

// Which password last passed the full hash check for a member, remembered for a few minutes, so that the
// upload a client sends right after its login does not pay for a second Argon2 verification. Only a keyed
// BLAKE2b digest of the stored hash and the password is kept, under a key made when the server starts; a
// wrong password never matches it and still goes through the full check, so guessing costs the same.
// Processes over one store share the digests through it when they share the key's secret.
class RecentLogins {
public:
    static constexpr qint64 kSeconds = 10 * 60;
    static constexpr int kCapacity = 100000;

    // An empty secret: a key of this process's own, made at random.
    explicit RecentLogins(const QByteArray& secret = QByteArray());
    ~RecentLogins();
    RecentLogins(const RecentLogins&) = delete;
    RecentLogins& operator=(const RecentLogins&) = delete;

    // True when this password passed for this stored hash less than kSeconds before now.
    bool passed(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now);
    void remember(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now);
    // The keyed digest that stands for a password that passed, as the store keeps it.
    QByteArray digest(const QByteArray& passHash, const QByteArray& password) const;
    // True when stored (a digest remembered since) stands for this password now.
    bool matches(const QByteArray& stored, qint64 since, const QByteArray& passHash, const QByteArray& password,
                 qint64 now) const;

private:
    struct Entry {
        QByteArray digest;
        qint64 since = 0;
    };
    unsigned char key_[crypto_generichash_KEYBYTES];
    QMutex lock_;
    QHash<qint64, Entry> entries_; // guarded by lock_
};
