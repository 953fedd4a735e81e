#pragma once

#include <QByteArray>
#include <QList>

// A comma text as the client reads it: items joined by ",", an item holding a double quote, a comma, a space
// or a byte below 33 written between double quotes with inner double quotes doubled.
namespace CommaLine {
QByteArray quoteItem(const QByteArray& item);
QByteArray join(const QList<QByteArray>& items);
} // namespace CommaLine
