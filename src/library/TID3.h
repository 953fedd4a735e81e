#pragma once

#include <QByteArray>
#include <QString>

// The 128-byte ID3v1 block at the end of an MPEG audio file.
constexpr int kId3Size = 128;

// The fields of one ID3v1 block, as Windows-1252 bytes taken up to their first zero byte and stripped at both
// ends of every byte of code 32 or less.
struct Id3Fields {
    QByteArray Titulo, Artista, Album, Anio, Comentario;
    unsigned char Genero = 255;
};

// True when block holds 128 bytes starting with "TAG"; fills fields from it.
bool parseId3Block(const QByteArray& block, Id3Fields& fields);
// The last 128 bytes of a file; ok false when the file cannot be opened or is shorter than that.
QByteArray readLast128(const QString& path, bool* ok);

// One look at a file for its tag: whether it could be opened, its read-only state and its last 128 bytes
// (empty when the file is shorter). One open, one status call and one read, for bulk adding. With withId3v2,
// a file whose ID3v1 block has no title also gives its ID3v2 tag's bytes (readId3v2Bytes) in the same open.
struct FileTail {
    bool opened = false;
    bool readOnly = false;
    QByteArray last128;
    QByteArray id3v2;
};
FileTail readFileTail(const QString& path, bool withId3v2 = false);

// A light reader for bulk scans where only the tag texts are needed.
class TID3 {
public:
    // 128 when an ID3v1 block was found and read, 0 otherwise. Never throws.
    int LeeTag(const QString& path);

    QByteArray Titulo;     // at most 30 bytes
    QByteArray Artista;    // 30
    QByteArray Album;      // 30
    QByteArray Anio;       // 4
    QByteArray Comentario; // 30
    unsigned char Genero = 255;
};
