#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// Long search texts on SQLite. The trigram index answers a phrase by walking the list of rows of every one
// of its trigrams, and the trigrams of real text are common, so a long text costs a list per letter. For a
// long text the index is asked instead for half of them (every other one, and the last), and each row it
// finds is checked for the whole text by the SQL function trovamesh_contains(), which folds case as the index
// does. The rows found, and their order, are the phrase's own. (Every third trigram was cheaper on average,
// but a text of common trigrams then took up to 110 ms.)
struct IndexQuery {
    QString match;     // the full-text query
    QByteArray folded; // UTF-8, folded: the text every row must hold; empty when match is exact by itself
};
IndexQuery indexQuery(const QString& text);

// Folds UTF-8 text as the index's trigram tokenizer does: lower case, accents kept.
QByteArray foldForIndex(QByteArrayView utf8);

// Adds trovamesh_contains(a, b, c, folded) to the connection: 1 when any of a, b, c holds folded.
bool addContainsFunction(sqlite3* db);
