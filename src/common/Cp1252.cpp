/*
 * Converts between Windows-1252 bytes and QString one byte per character, using the 32-entry table
 * for 0x80..0x9F. On that it builds a title encoding that prefers Windows-1252 and falls back to
 * UTF-8, plus byte-wise case mapping and comparison.
 */
#include "common/Cp1252.h"

#include <QStringDecoder>

#include <array>

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes it leaves undefined (they map to the C1 control).
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t decodeByte(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        const char16_t u = kHighTable[b - 0x80];
        // Undefined bytes decode to the code point of equal value, so they survive a round trip
        // through encodeChar.
        return u != 0 ? u : char16_t(b);
    }
    return char16_t(b);
}

char encodeChar(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (std::size_t i = 0; i < kHighTable.size(); ++i)
        if (kHighTable[i] == u)
            return char(0x80 + i);
    // Those C1 code points map back to their own byte; any other character with no byte becomes
    // '?'.
    if (u >= 0x80 && u <= 0x9F)
        return char(u);
    return '?';
}

} // namespace

QString fromCp1252(QByteArrayView bytes) {
    QString out;
    out.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(decodeByte(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray toCp1252(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(encodeChar(c.unicode()));
    return out;
}

// A literal '?' survives the round trip, so only characters that were replaced by '?' make this
// false.
bool fitsCp1252(QStringView text) { return fromCp1252(toCp1252(text)) == text; }

QString decodeTitle(QByteArrayView bytes) {
    // ConvertInitialBom keeps a leading byte-order mark in the text instead of dropping it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    // Pure ASCII is valid UTF-8 and decodes the same either way.
    return utf8.hasError() ? fromCp1252(bytes) : text;
}

namespace {
QByteArray titleBytes(QStringView text) {
    QByteArray bytes = toCp1252(text);
    // Characters outside Windows-1252, and the rare Windows-1252 text that reads as other valid UTF-8.
    if (decodeTitle(bytes) != text)
        bytes = text.toUtf8();
    return bytes;
}
} // namespace

QByteArray encodeTitle(QStringView text, qsizetype maxBytes) {
    if (maxBytes >= 0 && text.size() > maxBytes) {
        text = text.left(maxBytes); // every character takes a byte at least
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text = text.chopped(1);
    }
    QByteArray bytes = titleBytes(text);
    // Example: "aĀ" with maxBytes 2 needs 3 UTF-8 bytes; dropping the last character leaves "a",
    // which now fits Windows-1252 in 1 byte. Each pass removes one character or a whole surrogate
    // pair, so the loop ends.
    while (maxBytes >= 0 && bytes.size() > maxBytes) {
        qsizetype keep = text.size() - 1;
        if (keep > 0 && text[keep].isLowSurrogate())
            --keep;
        text = text.left(keep);
        bytes = titleBytes(text);
    }
    return bytes;
}

char cp1252Lower(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return char(b + 32);
    // Accented capitals sit 32 below their small letters; one byte in that range has no case and
    // is left out.
    if ((b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return char(b + 32);
    if (b == 0x8A || b == 0x8C || b == 0x8E)
        return char(b + 16);
    if (b == 0x9F)
        return char(0xFF);
    return c;
}

char cp1252Upper(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return char(b - 32);
    if ((b >= 0xE0 && b <= 0xFE && b != 0xF7))
        return char(b - 32);
    if (b == 0x9A || b == 0x9C || b == 0x9E)
        return char(b - 16);
    if (b == 0xFF)
        return char(0x9F);
    return c;
}

QByteArray cp1252ToLower(QByteArrayView bytes) {
    QByteArray out(bytes.data(), bytes.size());
    for (char& c : out)
        c = cp1252Lower(c);
    return out;
}

QByteArray cp1252ToUpper(QByteArrayView bytes) {
    QByteArray out(bytes.data(), bytes.size());
    for (char& c : out)
        c = cp1252Upper(c);
    return out;
}

// Bytes are compared lowered and unsigned; when one string is a prefix of the other, the shorter
// sorts first, so "ab" < "AbC".
int cp1252CompareNoCase(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(cp1252Lower(a[i]));
        const auto y = static_cast<unsigned char>(cp1252Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
