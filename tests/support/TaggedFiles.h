#pragma once

#include <QByteArray>
#include <QString>

// Song files tagged through TagLib, as other programs tag them.

// The texts of a newer tag. Empty texts are left out.
struct NewerTagTexts {
    QString title;
    QString artist;
    QString album;
    QString year;
    QString genre;   // as the tag holds it: "(17)", "Rock"
    QString comment;
    QString track;   // "3/12"
};

// Gives the MP3 at path an ID3v2.3 or 2.4 tag (version 3 or 4) with every text in the given TagLib encoding
// (0 Latin-1, 1 UTF-16, 3 UTF-8), the artist always in UTF-16 for 2.3. Answers false on failure.
bool writeId3v2Tag(const QString& path, int version, const NewerTagTexts& texts, int encoding);
// An ID3v2.2 tag (which TagLib does not write) by hand: Latin-1 title, UTF-16 artist, the rest Latin-1.
QByteArray id3v22Tag(const NewerTagTexts& texts);
// An ID3v2.3 tag by hand, as common taggers write it: title, artist and album in UTF-16, then padding.
QByteArray id3v23Tag(const QString& title, const QString& artist, const QString& album, int padding = 1024);
// Gives the FLAC file at path these Vorbis comments.
bool writeFlacComments(const QString& path, const NewerTagTexts& texts);
