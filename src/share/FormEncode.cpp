/*
 * Percent-encodes bytes for the form bodies sent to the service, writing each space as '+'.
 */
#include "share/FormEncode.h"

#include "common/Cp1252.h"

QByteArray FormEncode(const QByteArray& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ')
            out += '+';
        else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
            out += c;
        else {
            out += '%';
            // Byte 0xE1 becomes %E1: the high four bits give 'E' and the low four bits give '1'.
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

QByteArray FormEncode(const QString& text) { return FormEncode(toCp1252(text)); }
