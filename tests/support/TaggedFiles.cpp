/*
 * Tags test song files the way other taggers do. writeId3v2Tag and writeFlacComments go through
 * TagLib on an existing file. id3v22Tag and id3v23Tag build tag bytes by hand and touch no file,
 * using frame22 and utf16 for the frame layouts. Every function except id3v23Tag skips empty
 * texts.
 */
#include "support/TaggedFiles.h"

#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

namespace {

// Built from UTF-8, so any Unicode text survives the conversion.
TagLib::String tl(const QString& text) { return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8); }

void addText(TagLib::ID3v2::Tag& tag, const char* id, const QString& text, TagLib::String::Type encoding) {
    if (text.isEmpty())
        return;
    // The tag takes ownership of the frame, so it is not deleted here.
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, encoding);
    frame->setText(tl(text));
    tag.addFrame(frame);
}

QByteArray frame22(const char* id, const QByteArray& data) {
    // A v2.2 frame is a 3-byte id followed by the data size in 3 big-endian bytes: 300 bytes of
    // data give 0x00 0x01 0x2C.
    const auto n = data.size();
    QByteArray f(id, 3);
    f += char((n >> 16) & 0xff);
    f += char((n >> 8) & 0xff);
    f += char(n & 0xff);
    return f + data;
}

QByteArray utf16(const QString& text) {
    // A byte-order mark for low-byte-first order, then each UTF-16 code unit, low byte first.
    QByteArray b("\xff\xfe", 2);
    for (QChar c : text) {
        b += char(c.unicode() & 0xff);
        b += char(c.unicode() >> 8);
    }
    return b;
}

} // namespace

bool writeId3v2Tag(const QString& path, int version, const NewerTagTexts& t, int encoding) {
    const QByteArray name = QFile::encodeName(path);
    // false: audio properties are not read.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    // The int is cast straight to TagLib's String::Type, so callers must pass values of that enum.
    const auto enc = static_cast<TagLib::String::Type>(encoding);
    addText(*tag, "TIT2", t.title, enc);
    // The v2.3 artist is UTF-16 whatever encoding is asked for; the year frame is TYER for 2.3 and
    // TDRC for 2.4.
    addText(*tag, "TPE1", t.artist, version == 3 ? TagLib::String::UTF16 : enc);
    addText(*tag, "TALB", t.album, enc);
    addText(*tag, version == 3 ? "TYER" : "TDRC", t.year, enc);
    addText(*tag, "TCON", t.genre, enc);
    addText(*tag, "TRCK", t.track, enc);
    if (!t.comment.isEmpty()) {
        auto* comment = new TagLib::ID3v2::CommentsFrame(enc);
        comment->setLanguage("spa");
        comment->setText(tl(t.comment));
        tag->addFrame(comment);
    }
    // StripNone leaves any other tags in the file in place.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                     version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

QByteArray id3v22Tag(const NewerTagTexts& t) {
    QByteArray frames;
    // A leading byte of 0 marks Latin-1 text, and 1 marks UTF-16.
    auto latin = [](const QString& s) { return QByteArray(1, '\0') + s.toLatin1(); };
    if (!t.title.isEmpty())
        frames += frame22("TT2", latin(t.title));
    if (!t.artist.isEmpty())
        frames += frame22("TP1", QByteArray(1, '\1') + utf16(t.artist));
    if (!t.album.isEmpty())
        frames += frame22("TAL", latin(t.album));
    if (!t.year.isEmpty())
        frames += frame22("TYE", latin(t.year));
    if (!t.genre.isEmpty())
        frames += frame22("TCO", latin(t.genre));
    if (!t.track.isEmpty())
        frames += frame22("TRK", latin(t.track));
    if (!t.comment.isEmpty())
        frames += frame22("COM", QByteArray("\0spa\0", 5) + t.comment.toLatin1());
    frames += QByteArray(64, '\0'); // padding
    const auto n = frames.size();
    QByteArray header("ID3\x02\x00\x00", 6);
    // The size covers frames and padding, not the 10-byte header, written as four 7-bit groups:
    // 200 gives 0x00 0x00 0x01 0x48.
    for (int shift : {21, 14, 7, 0})
        header += char((n >> shift) & 0x7f);
    return header + frames;
}

QByteArray id3v23Tag(const QString& title, const QString& artist, const QString& album, int padding) {
    QByteArray frames;
    auto frame = [&frames](const char* id, const QString& text) {
        const QByteArray data = QByteArray(1, '\1') + utf16(text);
        const auto n = data.size();
        frames += QByteArray(id, 4);
        // A v2.3 frame size is a plain 32-bit big-endian number, unlike the header's 7-bit groups;
        // two zero flag bytes follow.
        for (int shift : {24, 16, 8, 0})
            frames += char((n >> shift) & 0xff);
        frames += QByteArray(2, '\0');
        frames += data;
    };
    // These frames are written even when their text is empty.
    frame("TIT2", title);
    frame("TPE1", artist);
    frame("TALB", album);
    frames += QByteArray(padding, '\0');
    const auto n = frames.size();
    QByteArray header("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        header += char((n >> shift) & 0x7f);
    return header + frames;
}

bool writeFlacComments(const QString& path, const NewerTagTexts& t) {
    const QByteArray name = QFile::encodeName(path);
    TagLib::FLAC::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    TagLib::Ogg::XiphComment* c = file.xiphComment(true);
    auto put = [c](const char* key, const QString& value) {
        if (!value.isEmpty())
            c->addField(key, tl(value));
    };
    put("TITLE", t.title);
    put("ARTIST", t.artist);
    put("ALBUM", t.album);
    put("DATE", t.year);
    put("GENRE", t.genre);
    put("COMMENT", t.comment);
    put("TRACKNUMBER", t.track);
    return file.save();
}
