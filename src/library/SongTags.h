#pragma once

#include <QString>
#include <optional>

// The descriptive fields of one song file, from whichever of its tags the program reads.
struct SongTags {
    QString title;
    QString artist;
    QString album;
    QString year;
    QString comment;
    unsigned char genre = 255; // a number of the genre table; 255 = none
    int track = 0;             // 0 = none

    bool empty() const {
        return title.isEmpty() && artist.isEmpty() && album.isEmpty() && year.isEmpty() && comment.isEmpty() &&
               genre == 255 && track == 0;
    }
    bool operator==(const SongTags&) const = default;
};

// The tag a file carries besides its ID3v1 block: its ID3v2 tag (any version and text encoding), else, for a
// ".flac" file, its Vorbis comments. None when there is no such tag, it is damaged or it holds no field.
// Never throws.
std::optional<SongTags> readNewerTags(const QString& path);
// The same where the ID3v2 tag's bytes were read already (readFileTail).
std::optional<SongTags> readNewerTags(const QString& path, const QByteArray& id3v2Bytes);
