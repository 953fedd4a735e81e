#pragma once

#include <QByteArray>

// Passwords are kept only as libsodium crypto_pwhash_str texts (Argon2id with the interactive limits).
// Each hash takes 64 MiB for a moment, so only a few run at once.
namespace PasswordHash {
constexpr int kConcurrent = 4;

// Throws std::runtime_error when the hash cannot be made (out of memory).
QByteArray make(const QByteArray& password);
bool verify(const QByteArray& stored, const QByteArray& password);
} // namespace PasswordHash
