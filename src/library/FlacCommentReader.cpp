/*
 * Reads a FLAC file's Xiph comment block through TagLib into SongTags: title, artist, album,
 * comment, year, the first recognised genre and the track. A missing block, an empty result or any
 * exception gives nullopt.
 */
#include "library/FlacCommentReader.h"

#include "library/Generos.h"
#include "library/TagLibText.h"

#include <QFile>

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

std::optional<SongTags> readFlacComments(const QString& path) {
    try {
        const QByteArray name = QFile::encodeName(path);
        // The false leaves the audio properties unread, so only the metadata is parsed.
        TagLib::FLAC::File file(name.constData(), false, TagLib::AudioProperties::Fast);
        if (!file.isValid() || !file.hasXiphComment())
            return std::nullopt;
        const TagLib::Ogg::XiphComment* comments = file.xiphComment(false);
        if (comments == nullptr)
            return std::nullopt;
        SongTags t;
        t.title = fromTagLib(comments->title());
        t.artist = fromTagLib(comments->artist());
        t.album = fromTagLib(comments->album());
        t.comment = fromTagLib(comments->comment());
        // Year 0 means no year, and the field stays empty.
        if (comments->year() > 0)
            t.year = QString::number(comments->year());
        const TagLib::Ogg::FieldListMap fields = comments->fieldListMap();
        // Values of GENRE are tried in order until genreNumber recognises one. If none matches,
        // the last try leaves kNoGenre.
        if (const auto genre = fields.find("GENRE"); genre != fields.end())
            for (const TagLib::String& g : genre->second)
                if ((t.genre = genreNumber(fromTagLib(g))) != kNoGenre)
                    break;
        // The track is capped at 255, so 300 becomes 255.
        t.track = int(std::min(comments->track(), 255u));
        if (t.empty())
            return std::nullopt;
        return t;
    } catch (...) {
        return std::nullopt;
    }
}
