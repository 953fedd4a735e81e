/*
 * Quotes and joins items into one comma line: an item with a quote, comma or byte below 33 is
 * wrapped, so a"b becomes "a""b"; a lone empty item becomes "" so the line is never empty.
 */
#include "CommaLine.h"

QByteArray CommaLine::quoteItem(const QByteArray& item) {
    bool quote = false;
    for (char c : item)
        quote = quote || c == '"' || c == ',' || static_cast<unsigned char>(c) < 33;
    if (!quote)
        return item;
    QByteArray doubled = item;
    doubled.replace("\"", "\"\"");
    return '"' + doubled + '"';
}

QByteArray CommaLine::join(const QList<QByteArray>& items) {
    if (items.size() == 1 && items.front().isEmpty())
        return "\"\"";
    QByteArray line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += ',';
        line += quoteItem(items[i]);
    }
    return line;
}
