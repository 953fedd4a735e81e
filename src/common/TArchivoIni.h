#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The settings store: an ordered list of Name=Value lines, held as the file's own (Windows-1252) bytes.
// The name is everything before the first '=', the value everything after it; names match without regard
// to case. Lines without '=' and names nobody reads are kept and written back.
class TArchivoIni {
public:
    // Reads the whole file; a missing or unreadable file leaves the store empty. Answers whether it read.
    bool LoadFromFile(const QString& path);
    // Sorts the lines and writes them with CR LF ends, atomically; throws std::runtime_error on failure.
    // ownerOnly: the file may hold a password, so only its owner may read it (mode 600).
    void SaveToFile(const QString& path, bool ownerOnly = false);

    int IniReadInteger(QByteArrayView name, int def) const;
    bool IniReadBool(QByteArrayView name, bool def) const;
    QByteArray IniReadString(QByteArrayView name, const QByteArray& def) const;

    void IniWriteInteger(QByteArrayView name, int value);
    void IniWriteBool(QByteArrayView name, bool value);
    void IniWriteString(QByteArrayView name, const QByteArray& value);

    // Removes every line of that name (a key the program no longer keeps in this file).
    void remove(QByteArrayView name);
    bool contains(QByteArrayView name) const { return indexOf(name) >= 0; }

    // Sorts all lines alphabetically without regard to case (whole lines compared, stable).
    void sort();
    QByteArray toBytes() const;
    void fromBytes(const QByteArray& bytes);
    const QByteArrayList& lines() const { return lines_; }

    // Integer text as the store reads it: decimal or '$' hexadecimal, 32 bits; ok false otherwise.
    static int parseInteger(QByteArrayView text, bool* ok);

private:
    qsizetype indexOf(QByteArrayView name) const;
    const QByteArray* valueOf(QByteArrayView name) const;

    QByteArrayList lines_;
    mutable QByteArray scratch_;
};
