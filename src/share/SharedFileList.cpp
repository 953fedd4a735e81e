#include "share/SharedFileList.h"

#include "library/TID3.h"
#include "share/SharedFileNames.h"

#include <algorithm>
#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kBel = '\x07';

// Every 50th folder entered shows its name; the count runs on across scans, as one scan follows another.
std::atomic<int> foldersUntilReport{0};

// Tag texts go into a line of BEL fields: control bytes in them would break it, so they become blanks.
QByteArray fieldText(QByteArray text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return text;
}

struct Entry {
    QByteArray name;
    bool directory = false;
};

// The entries of a folder without "." and "..", sorted by their bytes so every scan lists them alike.
std::vector<Entry> listFolder(const QByteArray& folder) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return entries;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        bool directory = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat info {};
            directory = ::lstat((folder + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({name, directory});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

} // namespace

bool SharedFileList::isSharedName(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray ext = name.mid(dot).toLower();
    return ext.startsWith(".mp") || ext == ".wav";
}

QByteArray SharedFileList::fileLine(const QByteArray& name, qint64 size, const QByteArray& tagTitle,
                                    const QByteArray& tagArtist) {
    QByteArray title = tagTitle;
    if (title.isEmpty()) {
        // The name without its extension: five characters from the last '.' (".mp3", ".mpeg").
        title = name;
        const qsizetype dot = title.lastIndexOf('.');
        if (dot >= 0)
            title.remove(dot, 5);
    }
    const QByteArray artist = tagArtist.isEmpty() ? QByteArray("Artista desconocido") : tagArtist;
    return name + kBel + QByteArray::number(size) + kBel + fieldText(title) + kBel + fieldText(artist) + kBel + '0';
}

void SharedFileList::report(const QByteArray& folder) {
    if (status_)
        status_("Escaneando " + folder);
}

void SharedFileList::scanFolder(const QByteArray& folder) {
    if (foldersUntilReport.load() == 0) {
        report(folder);
        foldersUntilReport = 50;
    }
    --foldersUntilReport;

    // The folder as SrdFiles.dat names it; a folder whose path Windows-1252 cannot write shares nothing.
    const std::optional<QByteArray> sharedFolder = sharedNameOf(folder);
    bool folderLineDue = true;
    for (const Entry& entry : listFolder(folder)) {
        const QByteArray path = folder + entry.name;
        if (entry.directory) {
            const qsizetype before = lines_.size();
            scanFolder(path + '/');
            if (lines_.size() > before)
                folderLineDue = true;
            continue;
        }
        if (!isSharedName(entry.name))
            continue;
        // A name the line format cannot hold is left out.
        if (entry.name.contains(kBel) || entry.name.contains('\r') || entry.name.contains('\n'))
            continue;
        const std::optional<QByteArray> sharedName = sharedNameOf(entry.name);
        if (!sharedFolder || !sharedName) {
            ++leftOut_;
            continue;
        }
        // Non-blocking: a named pipe called "x.mp3" must not hold the scan until someone writes to it.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        QByteArray tail;
        // Sizes travel as 32-bit numbers; a larger file cannot be named to a peer.
        const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 0x7fffffff;
        if (usable && info.st_size >= kId3Size) {
            tail.resize(kId3Size);
            if (::pread(fd, tail.data(), kId3Size, info.st_size - kId3Size) != kId3Size)
                tail.clear();
        }
        ::close(fd);
        if (!usable)
            continue;
        Id3Fields tag;
        if (!parseId3Block(tail, tag))
            tag = {};
        if (folderLineDue) {
            report(folder);
            lines_.append('*' + *sharedFolder);
            folderLineDue = false;
        }
        lines_.append(fileLine(*sharedName, info.st_size, tag.Titulo, tag.Artista));
        ++files_;
    }
}

QByteArray SharedFileList::bytes() const {
    QByteArray bytes;
    for (const QByteArray& line : lines_)
        bytes += line + "\r\n";
    return bytes;
}
