/*
 * Keeps, per member, a keyed BLAKE2b digest of a stored hash and a password that passed, with the
 * time it was remembered. The key comes from a shared secret or at random. remember and passed
 * both build the digest through digest() and work on the table under one mutex. matches applies
 * the same test to a digest kept elsewhere. An entry holds for kSeconds after its since.
 */
#include "RecentLogins.h"

#include <QMutexLocker>
#include <stdexcept>

RecentLogins::RecentLogins(const QByteArray& secret) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    // A secret of any length is hashed down to exactly crypto_generichash_KEYBYTES, so processes
    // given the same secret derive the same key.
    if (secret.isEmpty())
        crypto_generichash_keygen(key_);
    else
        crypto_generichash(key_, sizeof key_, reinterpret_cast<const unsigned char*>(secret.constData()),
                           size_t(secret.size()), nullptr, 0);
}

bool RecentLogins::matches(const QByteArray& stored, qint64 since, const QByteArray& passHash,
                           const QByteArray& password, qint64 now) const {
    // Refused: an entry kSeconds old or more, a since later than now, or a stored digest whose
    // length differs from the one compared against it.
    if (now - since >= kSeconds || now < since || stored.size() != crypto_generichash_BYTES)
        return false;
    const QByteArray mine = digest(passHash, password);
    return sodium_memcmp(stored.constData(), mine.constData(), size_t(mine.size())) == 0;
}

RecentLogins::~RecentLogins() { sodium_memzero(key_, sizeof key_); }

QByteArray RecentLogins::digest(const QByteArray& passHash, const QByteArray& password) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, key_, sizeof key_, crypto_generichash_BYTES);
    // The hash's length first: no two (hash, password) pairs run together into the same bytes.
    const quint32 length = quint32(passHash.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(passHash.constData()),
                              size_t(passHash.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.constData()),
                              size_t(password.size()));
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()));
    return out;
}

bool RecentLogins::passed(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now) {
    // The digest is made before the lock is taken, so hashing never holds up other threads.
    const QByteArray mine = digest(passHash, password);
    const QMutexLocker lock(&lock_);
    const auto found = entries_.constFind(memberId);
    // With kSeconds = 600 and since = 1000, a check at 1599 can pass, one at 1600 cannot, and one
    // at 999 cannot either.
    if (found == entries_.constEnd() || now - found->since >= kSeconds || now < found->since)
        return false;
    return sodium_memcmp(found->digest.constData(), mine.constData(), size_t(mine.size())) == 0;
}

void RecentLogins::remember(qint64 memberId, const QByteArray& passHash, const QByteArray& password, qint64 now) {
    const QByteArray mine = digest(passHash, password);
    const QMutexLocker lock(&lock_);
    // Only a member not yet present can grow the table; replacing an existing member's entry keeps
    // its size.
    if (entries_.size() >= kCapacity && !entries_.contains(memberId)) {
        // Full: drop what has run out; if nothing has, start over (a miss only costs a full check).
        entries_.removeIf([now](const auto& entry) { return now - entry.value().since >= kSeconds; });
        if (entries_.size() >= kCapacity)
            entries_.clear();
    }
    entries_.insert(memberId, {mine, now});
}
