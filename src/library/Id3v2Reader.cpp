#include "library/Id3v2Reader.h"

#include "library/Generos.h"
#include "library/TagLibText.h"

#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 10;
// Text frames come before pictures in practice; a tag is read no further than this, so a large cover picture
// costs the listing nothing.
constexpr qint64 kMaxTagBytes = 256 * 1024;

// A tag TagLib parses straight from its bytes in memory (header first): no file, no stream.
class TagFromBytes : public TagLib::ID3v2::Tag {
public:
    explicit TagFromBytes(const TagLib::ByteVector& bytes) {
        header()->setData(bytes.mid(0, kHeaderSize));
        parse(bytes.mid(kHeaderSize, header()->tagSize()));
    }
};

bool synchsafe(const unsigned char* b) { return ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0; }

qint64 synchsafeValue(const unsigned char* b) {
    return (qint64(b[0]) << 21) | (qint64(b[1]) << 14) | (qint64(b[2]) << 7) | qint64(b[3]);
}

void putSynchsafe(char* b, qint64 value) {
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<char>(value & 0x7f);
        value >>= 7;
    }
}

// The bytes of a plain tag (no unsynchronisation, no extended header) up to its padding: taggers leave a
// kilobyte or more of zeros for later edits, which TagLib would copy and walk. Other tags stay whole.
QByteArray withoutPadding(const QByteArray& tag) {
    const auto* b = reinterpret_cast<const unsigned char*>(tag.constData());
    const int version = b[3];
    if ((b[5] & 0xc0) != 0) // unsynchronised or with an extended header
        return tag;
    const int idBytes = version == 2 ? 3 : 4;
    const int frameHeader = version == 2 ? 6 : 10;
    qsizetype at = kHeaderSize;
    const qsizetype end = tag.size();
    while (at + frameHeader <= end && b[at] != 0) {
        const unsigned char* s = b + at + idBytes;
        qint64 size = 0;
        if (version == 2)
            size = (qint64(s[0]) << 16) | (qint64(s[1]) << 8) | s[2];
        else if (version == 3)
            size = (qint64(s[0]) << 24) | (qint64(s[1]) << 16) | (qint64(s[2]) << 8) | s[3];
        else if (synchsafe(s))
            size = synchsafeValue(s);
        else
            return tag; // a 2.4 size written the 2.3 way: TagLib knows how to take it
        if (at + frameHeader + size > end)
            return tag; // a frame past the end: TagLib judges it
        at += frameHeader + size;
    }
    if (at >= end)
        return tag;
    QByteArray trimmed = tag.left(at);
    trimmed[5] = static_cast<char>(trimmed[5] & ~0x10); // no footer after the frames
    putSynchsafe(trimmed.data() + 6, at - kHeaderSize);
    return trimmed;
}

// Most tags fit in the first read; a larger one takes a second.
constexpr qint64 kFirstRead = 4096;

} // namespace

QByteArray readId3v2Bytes(int fd, qint64 fileSize) {
    QByteArray bytes(std::min(fileSize, kFirstRead), Qt::Uninitialized);
    if (bytes.size() < kHeaderSize || ::pread(fd, bytes.data(), size_t(bytes.size()), 0) != bytes.size())
        return {};
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] < 2 || h[3] > 4 || h[4] == 0xff || !synchsafe(h + 6))
        return {};
    const bool footer = h[3] == 4 && (h[5] & 0x10) != 0;
    const qint64 whole = kHeaderSize + synchsafeValue(h + 6) + (footer ? kHeaderSize : 0);
    if (whole > fileSize)
        return {}; // damaged: it would swallow the song
    const qint64 wanted = std::min(whole, kMaxTagBytes);
    const qint64 have = bytes.size();
    if (wanted <= have) {
        bytes.truncate(wanted);
    } else {
        bytes.resize(wanted);
        if (::pread(fd, bytes.data() + have, size_t(wanted - have), have) != wanted - have)
            return {};
    }
    if (wanted < whole) {
        bytes[5] = static_cast<char>(bytes[5] & ~0x10);
        putSynchsafe(bytes.data() + 6, wanted - kHeaderSize);
    }
    return bytes;
}

namespace {

// The first number of a text ("3/12", "2001-05-03"); 0 without one.
int leadingNumber(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && n < 9 && text.at(n).isDigit())
        ++n;
    return n > 0 ? text.left(n).toInt() : 0;
}

// The first of several genres that the table knows.
unsigned char genreOf(const TagLib::ID3v2::Frame& frame) {
    const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(&frame);
    if (text == nullptr)
        return kNoGenre;
    for (const TagLib::String& field : text->fieldList())
        if (const unsigned char n = genreNumber(fromTagLib(field)); n != kNoGenre)
            return n;
    return kNoGenre;
}

// The fields, in one walk over the frames (TagLib gives 2.2 and 2.3 frames their 2.4 names). The first frame
// of each kind counts; of the comments, the first without a description.
SongTags fieldsOf(const TagLib::ID3v2::Tag& tag) {
    SongTags t;
    bool commentWithoutDescription = false;
    for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        auto take = [&](QString& field) {
            if (field.isEmpty())
                field = fromTagLib(frame->toString());
        };
        if (id == "TIT2") {
            take(t.title);
        } else if (id == "TPE1") {
            take(t.artist);
        } else if (id == "TALB") {
            take(t.album);
        } else if (id == "TDRC" || id == "TYER") {
            if (t.year.isEmpty())
                if (const int year = leadingNumber(fromTagLib(frame->toString())); year > 0)
                    t.year = QString::number(year);
        } else if (id == "TCON") {
            if (t.genre == kNoGenre)
                t.genre = genreOf(*frame);
        } else if (id == "TRCK") {
            if (t.track == 0)
                t.track = std::min(leadingNumber(fromTagLib(frame->toString())), 255);
        } else if (id == "COMM" && !commentWithoutDescription) {
            const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
            if (comment != nullptr && (t.comment.isEmpty() || comment->description().isEmpty())) {
                t.comment = fromTagLib(comment->text());
                commentWithoutDescription = comment->description().isEmpty();
            }
        }
    }
    return t;
}

} // namespace

std::optional<SongTags> readId3v2Tag(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        bytes = readId3v2Bytes(fd, st.st_size);
    ::close(fd);
    return parseId3v2Tag(bytes);
}

std::optional<SongTags> parseId3v2Tag(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        const QByteArray frames = withoutPadding(bytes);
        const TagFromBytes tag(TagLib::ByteVector(frames.constData(), unsigned(frames.size())));
        const SongTags t = fieldsOf(tag);
        if (t.empty())
            return std::nullopt;
        return t;
    } catch (...) {
        return std::nullopt; // a tag TagLib cannot take is no tag
    }
}
