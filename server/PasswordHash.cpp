/*
 * Hashes and checks passwords with crypto_pwhash_str, starting libsodium once. Each hash holds one
 * of kConcurrent slots of a semaphore that make and verify share.
 */
#include "PasswordHash.h"

#include <QSemaphore>
#include <sodium.h>
#include <stdexcept>

namespace {
QSemaphore& slots() {
    static QSemaphore semaphore(PasswordHash::kConcurrent);
    return semaphore;
}

void ensureSodium() {
    // A function-local static, so sodium_init runs once whichever thread calls first; a failed
    // start is thrown on every later call.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium could not start");
}
} // namespace

QByteArray PasswordHash::make(const QByteArray& password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    slots().acquire();
    const QSemaphoreReleaser slot(slots());
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hash failed");
    return QByteArray(out);
}

bool PasswordHash::verify(const QByteArray& stored, const QByteArray& password) {
    ensureSodium();
    // An empty stored text, or one too long to fit the library's string with its terminator, fails
    // before a slot is taken.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    slots().acquire();
    const QSemaphoreReleaser slot(slots());
    return crypto_pwhash_str_verify(stored.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}
