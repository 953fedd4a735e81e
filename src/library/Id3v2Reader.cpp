#include "library/Id3v2Reader.h"

#include "library/Generos.h"
#include "library/TagLibText.h"

#include <QFile>

#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 10;
// Text frames come before pictures in practice; a tag is read no further than this, so a large cover picture
// costs the listing nothing.
constexpr qint64 kMaxTagBytes = 256 * 1024;

// The tag's bytes in memory as a file TagLib can read: nothing else of the song is ever read.
class TagBytes : public TagLib::File {
public:
    explicit TagBytes(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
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

// The whole tag (header included, cut to kMaxTagBytes with its size field made to match), or nothing when
// the file does not begin with a sound ID3v2 header or the tag would end past the file's end.
QByteArray readTagBytes(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    unsigned char h[kHeaderSize];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, h, kHeaderSize, 0) == kHeaderSize &&
        h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] >= 2 && h[3] <= 4 && h[4] != 0xff && synchsafe(h + 6)) {
        const bool footer = h[3] == 4 && (h[5] & 0x10) != 0;
        const qint64 whole = kHeaderSize + synchsafeValue(h + 6) + (footer ? kHeaderSize : 0);
        if (whole <= st.st_size) {
            const qint64 wanted = std::min(whole, kMaxTagBytes);
            bytes.resize(wanted);
            if (::pread(fd, bytes.data(), size_t(wanted), 0) != wanted) {
                bytes.clear();
            } else if (wanted < whole) {
                bytes[5] = static_cast<char>(bytes[5] & ~0x10);
                putSynchsafe(bytes.data() + 6, wanted - kHeaderSize);
            }
        }
    }
    ::close(fd);
    return bytes;
}

unsigned char genreOf(const TagLib::ID3v2::Tag& tag) {
    const TagLib::ID3v2::FrameList frames = tag.frameListMap()["TCON"];
    if (frames.isEmpty())
        return kNoGenre;
    const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (text == nullptr)
        return kNoGenre;
    // The first of several genres that the table knows.
    for (const TagLib::String& field : text->fieldList())
        if (const unsigned char n = genreNumber(fromTagLib(field)); n != kNoGenre)
            return n;
    return kNoGenre;
}

} // namespace

std::optional<SongTags> readId3v2Tag(const QString& path) {
    const QByteArray bytes = readTagBytes(path);
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
        TagBytes file(&stream);
        const TagLib::ID3v2::Tag tag(&file, 0);
        SongTags t;
        t.title = fromTagLib(tag.title());
        t.artist = fromTagLib(tag.artist());
        t.album = fromTagLib(tag.album());
        t.comment = fromTagLib(tag.comment());
        if (tag.year() > 0)
            t.year = QString::number(tag.year());
        t.genre = genreOf(tag);
        t.track = int(std::min(tag.track(), 255u));
        if (t.empty())
            return std::nullopt;
        return t;
    } catch (...) {
        return std::nullopt; // a tag TagLib cannot take is no tag
    }
}
