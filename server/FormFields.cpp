/*
 * Parses a form body into decoded name and value pairs held in one hash: parse splits on & and =,
 * and decode turns + and %XX into bytes.
 */
#include "FormFields.h"

namespace {
// Hex digit value in either case; -1 marks a non-digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

FormFields FormFields::parse(const QByteArray& body) {
    FormFields fields;
    for (const QByteArray& piece : body.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        // A piece without = is a name with a null value, so has still finds it.
        const QByteArray name = decode(QByteArrayView(piece).first(eq < 0 ? piece.size() : eq));
        const QByteArray value = eq < 0 ? QByteArray() : decode(QByteArrayView(piece).sliced(eq + 1));
        if (!fields.values_.contains(name))
            fields.values_.insert(name, value);
    }
    return fields;
}

QByteArray FormFields::decode(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // Example: a%2Bb+c decodes to a+b c, while %4 at the very end has too few digits and
            // stays as written.
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c; // a stray "%" stays as it came
        }
    }
    return out;
}
