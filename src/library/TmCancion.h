#pragma once

#include "library/SongTags.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the program knows of one song file. The texts are whole: an Ogg comment or an ID3v2 frame keeps every
// character, an ID3v1 field is read as the Windows-1252 text it holds.
struct TmCancion {
    QString Archivo; // full path
    QString Titulo;
    QString Artista;
    QString Album;
    QString Anio;
    QString Comentario;
    unsigned char Genero = 255; // 255 = none
    int Pista = 0;              // track number; 0 = none
    bool SoloLectura = false;
    bool EsOgg = false;
    bool Danado = false; // Ogg Vorbis only: the stream looks damaged
};

// Fills the record from the first of these the file has: the Ogg Vorbis comments of an ".ogg" file; an ID3v1
// block with a title; an ID3v2 tag; the Vorbis comments of a ".flac" file; an ID3v1 block without a title.
// True means the file could be read, not that a tag was found. Never throws.
bool LeeCancion(const QString& path, TmCancion& cancion);

// The tag fields of one file as LeeCancion reads them (genreName gives the genre's name); none when the file
// cannot be read. Never throws.
std::optional<SongTags> readSongTags(const QString& path);

// Writes block (128 bytes) as the file's ID3v1 block: over an existing one, else appended. True when all 128
// bytes were written; file errors are thrown as std::runtime_error with a Spanish message. A missing file is
// such an error: the tag is never written into a new file. Only those 128 bytes are written; a block that
// could not be appended whole (a full disk) is taken back, so a failure leaves the song as it was.
bool GrabaTag(const QString& path, const QByteArray& block);

// True when the file's last 128 bytes begin with "TAG".
bool hasId3Block(const QString& path);

// The file carries no write permission for us or its owner (the read-only attribute of other systems).
bool isReadOnlyFile(const QString& path);
