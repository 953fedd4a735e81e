#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The comma text of DownLst.dat lines and search replies: items joined by ","; an item holding a double quote,
// a comma, a space or a byte below 33 is written with double quotes around it and inner quotes doubled. A list
// of exactly one empty item is written as "" and an empty list as nothing.
namespace CommaText {

// Value: in a "name=value" item only the value is quoted (titulo="My Song"), the way the download list has
// always been written. WholeItem: the quotes go around the whole item ("titulo=My Song"), which even the
// strictest reader of a service reply splits right.
enum class Quote { Value, WholeItem };
QByteArray quoteItem(QByteArrayView item, Quote style = Quote::Value);
QByteArray join(const QList<QByteArray>& items, Quote style = Quote::Value);

// Splits at commas and at unquoted blanks and control bytes, and removes the quoting wherever in an item it
// starts, so both titulo="My Song" and "titulo=My Song" read as titulo=My Song. Blanks around items are
// skipped, so "a, b" gives a and b; "a,,b" gives an empty item between and "a," an empty item after; a quote
// never closed runs to the end.
QList<QByteArray> split(QByteArrayView text);

// The value of the first "name=value" item whose name (the text before its first "=") equals name, ASCII
// letter case ignored; empty when there is none.
QByteArray value(const QList<QByteArray>& items, QByteArrayView name);

} // namespace CommaText
