// The fold that checks long searches against the trigram index's own, and the sparse query it checks.
#include "LongSearch.h"
#include "common/Cp1252.h"

#include <QByteArrayList>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sqlite3.h>

namespace {
struct Db {
    sqlite3* handle = nullptr;
    Db() { sqlite3_open(":memory:", &handle); }
    ~Db() { sqlite3_close(handle); }
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    std::set<int> rows(const char* sql, const QByteArrayList& values) {
        std::set<int> found;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(handle);
        for (int i = 0; i < values.size(); ++i)
            sqlite3_bind_blob(statement, i + 1, values[i].constData(), int(values[i].size()),
                              SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            found.insert(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return found;
    }
};

QByteArray utf8(QByteArrayView cp1252) {
    return fromCp1252(cp1252).toUtf8();
}

// Every character a client can send, upper or lower case, accented or not: two texts are the same to the
// index exactly when their folds are the same.
TEST(LongSearch, FoldsEveryWindows1252CharacterAsTheIndexDoes) {
    Db db;
    db.exec("CREATE VIRTUAL TABLE t USING fts5(a, tokenize='trigram')");
    for (int b = 1; b < 256; ++b) {
        const QByteArray text = utf8(QByteArray("q") + char(b) + "q");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db.handle, "INSERT INTO t(rowid, a) VALUES (?, ?)", -1, &insert, nullptr);
        sqlite3_bind_int(insert, 1, b);
        sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    for (int d = 1; d < 256; ++d) {
        const QByteArray text = utf8(QByteArray("q") + char(d) + "q");
        std::set<int> same;
        for (int b = 1; b < 256; ++b)
            if (foldForIndex(utf8(QByteArray("q") + char(b) + "q")) == foldForIndex(text))
                same.insert(b);
        QByteArray phrase = text;
        phrase.replace('"', "\"\"");
        EXPECT_EQ(db.rows("SELECT rowid FROM t WHERE t MATCH ?", {'"' + phrase + '"'}), same) << d;
    }
}

// The sparse query and its check find exactly the rows the whole phrase finds.
TEST(LongSearch, FindsWhatThePhraseFinds) {
    Db db;
    ASSERT_TRUE(addContainsFunction(db.handle));
    db.exec("CREATE VIRTUAL TABLE t USING fts5(a, b, c, tokenize='trigram')");
    const char* const rows[] = {
        "tramo uno dos",  // every other trigram of "tramo dos" is here, the text is not
        "otro tramo dos", //
        "TRAMO DOS",      // case folded
        "tramo",
        "tramo dós",            // accents kept
        "Canción Única",        //
        "ŒUVRE ŠUPER",          // the letters Windows-1252 adds to Latin-1
        "la mar \"salada\" es", //
    };
    // With no sample, and with a sample of these rows, which makes other trigrams the rare ones.
    TrigramCounts sample;
    int id = 0;
    for (const char* row : rows) {
        const QByteArray sql = "INSERT INTO t(rowid, a, b, c) VALUES (" + QByteArray::number(++id) +
                               ", 'x', '" + QByteArray(row).replace('\'', "''") + "', 'y')";
        db.exec(sql.constData());
        sample.addRow({QStringLiteral("x"), QString::fromUtf8(row), QStringLiteral("y")});
    }
    db.exec(
        "INSERT INTO t(rowid, a, b, c) VALUES (100, 'tramo d', 'os', 'tramo uno')"); // never across columns
    for (const TrigramCounts* counts : std::array<const TrigramCounts*, 2>{nullptr, &sample}) {
        for (const char* text :
             {"tramo dos", "Tramo Dos", "tramo dós", "canción única", "CANCIÓN ÚNICA", "cancion unica",
              "œuvre šuper", "r \"salada\" e", "tramo uno", "nada de nada"}) {
            const QString search = QString::fromUtf8(text);
            const IndexQuery query = indexQuery(search, counts);
            ASSERT_FALSE(query.folded.isEmpty()) << text; // long enough to take the sparse query
            QString phrase = search;
            phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
            EXPECT_EQ(db.rows("SELECT rowid FROM t WHERE t MATCH ? AND trovamesh_contains(a, b, c, ?)",
                              {query.match.toUtf8(), query.folded}),
                      db.rows("SELECT rowid FROM t WHERE t MATCH ?",
                              {(QLatin1Char('"') + phrase + QLatin1Char('"')).toUtf8()}))
                << text << (counts ? " with the sample" : "");
        }
    }
    // Short texts, and texts outside Windows-1252, keep the phrase.
    EXPECT_TRUE(indexQuery(QStringLiteral("tramo d")).folded.isEmpty());
    EXPECT_TRUE(indexQuery(QString::fromUtf8("tramo 東京 dos")).folded.isEmpty());
}

// The share of a sample, read through each trigram's rows, against every row read in full.
TEST(LongSearch, SampleSharesMatchAReadOfEveryRow) {
    std::mt19937 random(7);
    const QString letters = QStringLiteral("abAB ");
    const auto text = [&](int size) {
        QString made;
        for (int i = 0; i < size; ++i)
            made += letters[int(random() % letters.size())];
        return made;
    };
    TrigramCounts counts;
    QList<QStringList> rows;
    for (int i = 0; i < 300; ++i) {
        rows << QStringList{text(6), text(4), QString()};
        counts.addRow(rows.last());
    }
    const auto byHand = [&](const QStringList& texts) {
        const auto holds = [&](const QStringList& row) {
            return std::all_of(texts.begin(), texts.end(), [&](const QString& wanted) {
                return std::any_of(row.begin(), row.end(), [&](const QString& column) {
                    return column.contains(wanted, Qt::CaseInsensitive);
                });
            });
        };
        return double(std::count_if(rows.begin(), rows.end(), holds)) / double(rows.size());
    };
    for (int round = 0; round < 400; ++round) {
        QStringList texts{text(1 + round % 6)};
        if (round % 3 == 0)
            texts << text(3) << text(3); // windows
        EXPECT_DOUBLE_EQ(counts.share(texts), byHand(texts)) << texts.join(u'|').toStdString();
    }
    EXPECT_EQ(counts.share({QStringLiteral("zzz")}), 0);
}
} // namespace
