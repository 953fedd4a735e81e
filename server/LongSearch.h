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

// A sample of the files: in how many of them each trigram occurs, folded, and in what share a text does.
class TrigramCounts {
public:
    void addRow(const QStringList& texts);
    int rows() const { return int(rows_.size()); }
    int count(const QString& folded) const { return int(rowsWith_.value(folded).size()); }
    // The share of the sampled files that hold every one of texts, each in one of their texts, case aside.
    double share(const QStringList& texts) const;

private:
    // Every search on PostgreSQL asks for a share: only the rows that hold all of a text's trigrams are read,
    // where reading all of them took 7 % of the machine under load.
    QHash<QString, QList<int>> rowsWith_; // each trigram's rows, in order
    QStringList rows_;                    // each file's texts, lower case, one after another
};

IndexQuery indexQuery(const QString& text, const TrigramCounts* counts = nullptr);

// PostgreSQL's trigram index reads the list of every trigram of a pattern, and it splits text into words at
// anything but letters and digits: a short text with a blank would give only trigrams of word edges, which
// are everywhere. Its index is therefore over the searched text with each blank written as a letter
// (pgIndexed()), and a row it finds is checked against the text itself.
//
// From a sample (TrigramCounts), a long text is looked up by its three rarest windows of three letters,
// digits or blanks. A short text that the sample finds in many files is read from the table in its order
// instead: the reply's last line comes long before the index could have listed every match. All keep the
// rows, and their order, of a plain ILIKE over the columns.
struct PgSearchPlan {
    QStringList indexed; // parts of the text to look up in the index; none: the table is read in its order
};
PgSearchPlan pgSearchPlan(const QString& text, const TrigramCounts* counts);
// A part of a search text as the index holds it: each blank written as the letter x.
QString pgIndexed(QString text);

// Folds UTF-8 text as the index's trigram tokenizer does: lower case, accents kept.
QByteArray foldForIndex(QByteArrayView utf8);

// Adds trovamesh_contains(a, b, c, folded) to the connection: 1 when any of a, b, c holds folded.
bool addContainsFunction(sqlite3* db);
