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

// Makes a rename in the folder of path last through a power cut. A failure changes nothing the user can
// see, so it is not reported.
void syncFolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        writeFailed(path, errno);
    // open applied the umask; a mode given on purpose (owner only, or the old file's) is set as it is.
    bool ok = !(ownerOnly || existed) || ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, contents.constData(), contents.size());
    ok = ok && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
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
