#pragma once

#include <QByteArray>
#include <QString>

// What is wrong with a search text (already trimmed), as the message to show; empty when it may be sent.
// Each check replaces the message of the one before: too short, then forbidden characters, then a word
// that would match every song.
QString searchTextProblem(const QString& trimmed);

// The body posted to busca.php; the user name as the settings hold it (Windows-1252).
QByteArray searchBody(const QByteArray& userName, const QString& text);
