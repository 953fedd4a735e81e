#include "common/AtomicFile.h"

#include "common/ErrorDJ.h"
#include "common/FileErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void writeFailed(const QString& path, int error) {
    raiseError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, fileErrorText(error)));
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Makes a rename in the folder of path last through a power cut. A failure changes nothing the user can
// see, so it is not reported.
void syncFolderOf(const QByteArray& path) {
    const int fd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The contents on the disk, with the mode given on purpose (open applied the umask); false with errno set.
bool fill(int fd, const QByteArray& contents, bool setMode, mode_t mode) {
    return (!setMode || ::fchmod(fd, mode) == 0) && writeAll(fd, contents.constData(), contents.size()) &&
           ::fsync(fd) == 0;
}

QByteArray randomName(const QByteArray& target) {
    return target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// The new contents in a file beside target with a name of its own; answers that name. An unnamed file is
// written first and named only when whole, so a crash before the rename leaves nothing behind; where the
// file system has no unnamed files, a named one is written.
QByteArray writeBeside(const QByteArray& target, const QByteArray& contents, bool setMode, mode_t mode,
                       int& error) {
    int fd = ::open(folderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
        if (!fill(fd, contents, setMode, mode)) {
            error = errno;
            ::close(fd);
            return {};
        }
        const QByteArray name = randomName(target);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const bool named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        ::close(fd);
        if (named)
            return name;
    }
    QByteArray name;
    fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = randomName(target);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        return {};
    }
    bool ok = fill(fd, contents, setMode, mode);
    error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return name;
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& contents, bool ownerOnly) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : path);
    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    // A file the user made read-only is not replaced behind his back.
    if (existed && ::access(target.constData(), W_OK) != 0)
        writeFailed(path, errno);
    const mode_t mode = ownerOnly ? (S_IRUSR | S_IWUSR) : existed ? (old.st_mode & 07777) : 0666;
    int error = 0;
    const QByteArray temp = writeBeside(target, contents, ownerOnly || existed, mode, error);
    if (temp.isEmpty())
        writeFailed(path, error);
    if (::rename(temp.constData(), target.constData()) != 0) {
        error = errno;
        ::unlink(temp.constData());
        writeFailed(path, error);
    }
    syncFolderOf(target);
}

FileContents readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {true, file.readAll()};
}

QString unfinishedPath(const QString& path) { return path + QStringLiteral(".part"); }

bool moveIntoPlace(const QString& finished, const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    if (::rename(QFile::encodeName(finished).constData(), target.constData()) != 0)
        return false;
    syncFolderOf(target);
    return true;
}
