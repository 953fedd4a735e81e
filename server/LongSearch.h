#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

struct sqlite3;

// Long search texts on SQLite. The trigram index answers a phrase by walking the list of rows of every one
// of its trigrams, and the trigrams of real text are common, so a long text costs a list per letter. For a
// long text the index is asked instead for a few of its trigrams, and each row it finds is checked for the
// whole text by the SQL function trovamesh_contains(), which folds case as the index does. The rows found,
// and their order, are the phrase's own.
//
// The few are the text's three rarest trigrams in a sample of the files (TrigramCounts). Without a sample
// they are every other trigram and the last. (Every third one was cheaper on average, but a text of common
// trigrams then took up to 110 ms; two rare ones left too many rows to check.)
struct IndexQuery {
    QString match;     // the full-text query
    QByteArray folded; // UTF-8, folded: the text every row must hold; empty when match is exact by itself
};

// In how many sampled files each trigram occurs, folded.
class TrigramCounts {
public:
    void addRow(const QStringList& texts);
    int rows() const { return rows_; }
    int count(const QString& folded) const { return counts_.value(folded); }

private:
    QHash<QString, int> counts_;
    int rows_ = 0;
};

IndexQuery indexQuery(const QString& text, const TrigramCounts* counts = nullptr);

// Folds UTF-8 text as the index's trigram tokenizer does: lower case, accents kept.
QByteArray foldForIndex(QByteArrayView utf8);

// Adds trovamesh_contains(a, b, c, folded) to the connection: 1 when any of a, b, c holds folded.
bool addContainsFunction(sqlite3* db);
