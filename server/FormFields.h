#pragma once

#include <QByteArray>
#include <QHash>

// The fields of an application/x-www-form-urlencoded body, decoded to the bytes the client encoded
// ("+" is a space, "%XX" a byte). Empty pieces are skipped, so the leading "&" of the login body is harmless;
// when a name repeats, the first value holds.
class FormFields {
public:
    static FormFields parse(const QByteArray& body);

    bool has(const QByteArray& name) const { return values_.contains(name); }
    QByteArray value(const QByteArray& name) const { return values_.value(name); }

private:
    static QByteArray decode(QByteArrayView text);

    QHash<QByteArray, QByteArray> values_;
};
