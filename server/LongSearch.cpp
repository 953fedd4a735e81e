#include "LongSearch.h"

#include "common/Cp1252.h"

#include <QChar>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace {
// Shorter texts hold few trigrams: their phrase costs no more than the sparser query and its checks.
constexpr qsizetype kLongText = 8;
constexpr qsizetype kRareTrigrams = 3;
// A text in at least this share of the files fills a reply of 500 lines within 20,000 rows of the table, in
// about 5 ms; the index lists every file that holds it, and takes longer from there (measured on a million
// files: 6 ms at this share, 17 ms at an eighth, 3 ms at a two-hundredth, where the table took 39).
constexpr double kTableScanShare = 0.025;
// Rows the windows may leave to check: 8 of 4,000 sampled, about 2,000 in a million files.
constexpr double kFewWindowRows = 0.002;

QString quoted(QStringView term) {
    QString phrase = term.toString();
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

char32_t foldCodePoint(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c < 0x100)
        return c;
    return QChar::toLower(c);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void fold(const unsigned char* text, int size, std::string& out) {
    out.clear();
    out.reserve(size_t(size));
    for (int i = 0; i < size;) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            out += char(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead);
            ++i;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 1 || i + length > size) { // not UTF-8: kept as it is
            out += char(lead);
            ++i;
            continue;
        }
        char32_t c = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (text[i + k] & 0x3F);
        appendUtf8(out, foldCodePoint(c));
        i += length;
    }
}

void contains(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const std::string_view needle(static_cast<const char*>(sqlite3_value_blob(argv[argc - 1])),
                                  size_t(sqlite3_value_bytes(argv[argc - 1])));
    thread_local std::string folded;
    for (int i = 0; i < argc - 1; ++i) {
        const unsigned char* text = sqlite3_value_text(argv[i]);
        if (!text)
            continue;
        fold(text, sqlite3_value_bytes(argv[i]), folded);
        if (folded.find(needle) != std::string::npos) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// Every run of three characters of a lower-case text, in order.
QStringList trigramsOf(const QString& folded) {
    QStringList trigrams;
    for (qsizetype at = 0; at + 3 <= folded.size(); ++at)
        trigrams << folded.mid(at, 3);
    return trigrams;
}
} // namespace

QByteArray foldForIndex(QByteArrayView utf8) {
    std::string folded;
    fold(reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()), folded);
    return QByteArray(folded.data(), qsizetype(folded.size()));
}

void TrigramCounts::addRow(const QStringList& texts) {
    QSet<QString> seen;
    QString row;
    for (const QString& text : texts) {
        const QString folded = text.toLower();
        for (const QString& trigram : trigramsOf(folded))
            seen.insert(trigram);
        row += folded + QChar(1); // a search text never holds it, so none spans two texts
    }
    const int index = int(rows_.size());
    rows_ << row;
    for (const QString& trigram : seen)
        rowsWith_[trigram].append(index);
}

double TrigramCounts::share(const QStringList& texts) const {
    if (rows_.isEmpty())
        return 0;
    QStringList folded;
    QSet<QString> trigrams;
    bool trigramsSay = true; // when every text is one trigram, its rows are the answer
    for (const QString& text : texts) {
        folded << text.toLower();
        const QStringList own = trigramsOf(folded.last());
        trigrams.unite(QSet<QString>(own.begin(), own.end()));
        trigramsSay = trigramsSay && folded.last().size() == 3;
    }
    const auto holdsAll = [&](const QString& row) {
        return std::all_of(folded.begin(), folded.end(), [&](const QString& text) { return row.contains(text); });
    };
    if (trigrams.isEmpty())
        return double(std::count_if(rows_.begin(), rows_.end(), holdsAll)) / double(rows_.size());
    // The rows that hold every trigram, from the shortest list down.
    QList<const QList<int>*> lists;
    for (const QString& trigram : trigrams) {
        const auto found = rowsWith_.constFind(trigram);
        if (found == rowsWith_.constEnd())
            return 0;
        lists << &found.value();
    }
    std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
    QList<int> candidates = *lists.first();
    for (qsizetype i = 1; i < lists.size() && !candidates.isEmpty(); ++i) {
        QList<int> both;
        std::set_intersection(candidates.begin(), candidates.end(), lists[i]->begin(), lists[i]->end(),
                              std::back_inserter(both));
        candidates = std::move(both);
    }
    const auto found = trigramsSay ? candidates.size()
                                   : std::count_if(candidates.begin(), candidates.end(),
                                                   [&](int row) { return holdsAll(rows_[row]); });
    return double(found) / double(rows_.size());
}

namespace {
// The text's distinct trigrams, lower case, the rarest in the sample first; ties keep the text's order.
QStringList rarestTrigrams(const QString& text, const TrigramCounts& counts) {
    QStringList trigrams = trigramsOf(text.toLower());
    trigrams.removeDuplicates();
    std::stable_sort(trigrams.begin(), trigrams.end(),
                     [&counts](const QString& a, const QString& b) { return counts.count(a) < counts.count(b); });
    return trigrams;
}
} // namespace

PgSearchPlan pgSearchPlan(const QString& text, const TrigramCounts* counts) {
    if (!counts || counts->rows() == 0)
        return {{text}};
    if (text.size() < kLongText)
        return {counts->share({text}) < kTableScanShare ? QStringList{text} : QStringList{}};
    QStringList rarest;
    for (const QString& trigram : rarestTrigrams(text, *counts))
        if (std::all_of(trigram.begin(), trigram.end(),
                        [](QChar c) { return c.isLetterOrNumber() || c == u' '; }))
            rarest << trigram;
    // Common windows leave the index many rows, each read from the table and checked whole: rarer ones are
    // added until few rows are left, or most of them hold the whole text anyway. When every window is needed,
    // the whole text gives the index the same and more.
    const double textShare = counts->share({text});
    QStringList windows = rarest.mid(0, kRareTrigrams);
    for (qsizetype next = windows.size(); !windows.isEmpty(); windows << rarest[next++]) {
        const double windowsShare = counts->share(windows);
        if (windowsShare <= kFewWindowRows || textShare >= windowsShare / 4)
            return {windows};
        if (next == rarest.size())
            break;
    }
    return {{text}};
}

QString pgIndexed(QString text) {
    return text.replace(u' ', u'x');
}

IndexQuery indexQuery(const QString& text, const TrigramCounts* counts) {
    // The fold is checked against the index's for the characters a client can send; other texts keep the phrase.
    if (text.size() < kLongText || !fitsCp1252(text))
        return {quoted(text), {}};
    QStringList trigrams;
    if (counts && counts->rows() > 0) {
        trigrams = rarestTrigrams(text, *counts).mid(0, kRareTrigrams);
    } else {
        for (qsizetype from = 0;; from += 2) {
            const qsizetype at = std::min(from, text.size() - 3); // the last trigram ends the text
            trigrams << text.mid(at, 3);
            if (at == text.size() - 3)
                break;
        }
    }
    QString match;
    for (const QString& trigram : trigrams) {
        if (!match.isEmpty())
            match += QLatin1String(" AND ");
        match += quoted(trigram);
    }
    return {match, foldForIndex(text.toUtf8())};
}

bool addContainsFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "trovamesh_contains", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, contains, nullptr, nullptr, nullptr) == SQLITE_OK;
}
