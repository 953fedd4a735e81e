/*
 * Checks member input against length caps and fixed byte sets, and compares dotted versions by
 * splitting both into numbers, padding the shorter with zeros and comparing the lists.
 */
#include "MemberRules.h"

#include <QList>

namespace {
// True on an empty text, so each check that needs at least one byte tests isEmpty or the '@'
// itself.
bool allOf(const QByteArray& text, bool (*ok)(char)) {
    for (char c : text)
        if (!ok(c))
            return false;
    return true;
}

bool nickChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_'; }
bool emailChar(char c) { return nickChar(c) || c == '.' || c == '@'; }
bool printable(char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; }

// Fails on an empty version, one over 20 bytes, or any piece that is empty or not all digits, as
// in "2..65" or "+2".
bool numericParts(const QByteArray& version, QList<long>& parts) {
    if (version.isEmpty() || version.size() > 20)
        return false;
    for (const QByteArray& piece : version.split('.')) {
        bool ok = false;
        const long n = piece.toLong(&ok);
        if (!ok || piece.isEmpty() || !allOf(piece, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        parts.append(n);
    }
    return true;
}
} // namespace

bool MemberRules::validNick(const QByteArray& nick) {
    return !nick.isEmpty() && nick.size() <= kMaxNick && allOf(nick, nickChar);
}

bool MemberRules::validPassword(const QByteArray& password) {
    return !password.isEmpty() && password.size() <= kMaxPassword && allOf(password, printable);
}

bool MemberRules::validEmail(const QByteArray& email) {
    return email.contains('@') && email.size() <= kMaxEmail && allOf(email, emailChar);
}

bool MemberRules::validName(const QByteArray& name) { return name.size() <= kMaxName && allOf(name, printable); }

bool MemberRules::validPort(const QByteArray& port) {
    bool ok = false;
    const int n = port.toInt(&ok);
    return ok && n >= 1 && n <= 65535 && allOf(port, [](char c) { return c >= '0' && c <= '9'; });
}

bool MemberRules::versionAtLeast(const QByteArray& version, const QByteArray& minimum) {
    QList<long> have, need;
    if (!numericParts(version, have) || !numericParts(minimum, need))
        return false;
    // With zeros "2.7" equals "2.7.0"; the lists then compare part by part, so [2, 65] beats [2,
    // 7] since 65 > 7.
    while (have.size() < need.size())
        have.append(0);
    while (need.size() < have.size())
        need.append(0);
    return have >= need;
}
