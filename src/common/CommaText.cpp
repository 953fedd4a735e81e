/*
 * quoteItem decides for each item whether quotes are needed and where they go, join puts items
 * together with commas, split undoes both, and value looks up a field in a split list.
 */
#include "CommaText.h"

namespace {
// Space and every byte below it count as blank, so control bytes force quoting and end unquoted
// items.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool needsQuotes(QByteArrayView text) {
    for (char c : text)
        if (c == '"' || c == ',' || isBlank(c))
            return true;
    return false;
}
} // namespace

QByteArray CommaText::quoteItem(QByteArrayView item, Quote style) {
    if (!needsQuotes(item))
        return item.toByteArray();
    QByteArray quoted;
    quoted.reserve(item.size() + 2);
    const qsizetype eq = item.indexOf('=');
    // Example: titulo=My Song gives titulo="My Song"; if the name part itself needs quotes, the
    // whole item is quoted instead.
    if (style == Quote::Value && eq >= 0 && !needsQuotes(item.first(eq))) {
        quoted += item.first(eq + 1);
        item = item.sliced(eq + 1);
    }
    quoted += '"';
    for (char c : item) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

QByteArray CommaText::join(const QList<QByteArray>& items, Quote style) {
    // Without this, a lone empty item would be written as nothing, which split reads back as no
    // items at all.
    if (items.size() == 1 && items.front().isEmpty())
        return "\"\"";
    QByteArray line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += ',';
        line += quoteItem(items[i], style);
    }
    return line;
}

QList<QByteArray> CommaText::split(QByteArrayView text) {
    QList<QByteArray> items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p]))
            ++p;
    };
    skipBlanks();
    bool itemDue = false; // a comma promises an item, even an empty one at the very end
    while (p < n || itemDue) {
        // An item is a run of plain bytes and quoted stretches, up to an unquoted blank or comma.
        QByteArray item;
        while (p < n && !isBlank(text[p]) && text[p] != ',') {
            if (text[p] != '"') {
                item += text[p++];
                continue;
            }
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    // A doubled quote inside a quoted stretch is one literal quote: x="a""b" reads
                    // as x=a"b.
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        }
        items.append(item);
        skipBlanks();
        // A comma found here makes the loop run once more even at the end of the text, which
        // yields the empty trailing item.
        itemDue = p < n && text[p] == ',';
        if (itemDue) {
            ++p;
            skipBlanks();
        }
    }
    return items;
}

QByteArray CommaText::value(const QList<QByteArray>& items, QByteArrayView name) {
    for (const QByteArray& item : items) {
        const qsizetype eq = item.indexOf('=');
        if (eq >= 0 && QByteArrayView(item).first(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}
