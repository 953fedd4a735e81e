#pragma once

#include <QByteArray>
#include <QString>

// What the service accepts from a member, checked here again whatever the client's window allowed.
namespace MemberRules {
constexpr int kMaxNick = 30;
constexpr int kMaxPassword = 64;
constexpr int kMaxEmail = 100;
constexpr int kMaxName = 60;

// A nickname: 1 to 30 of "0"–"9", "_", "a"–"z", as the registration window lets one type.
bool validNick(const QByteArray& nick);
// A password: 1 to 64 bytes, no control characters.
bool validPassword(const QByteArray& password);
// An e-mail address: up to 100 of ".", "0"–"9", "@", "_", "a"–"z", with an "@".
bool validEmail(const QByteArray& email);
// A name: up to 60 bytes, no control characters.
bool validName(const QByteArray& name);
// A file-server port: 1 to 65535.
bool validPort(const QByteArray& port);
// Dotted versions compared part by part as numbers ("2.65" is newer than "2.7"); a version that is not
// dotted numbers is never current.
bool versionAtLeast(const QByteArray& version, const QByteArray& minimum);
} // namespace MemberRules
