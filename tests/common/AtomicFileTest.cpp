/*
 * Tests writeFileAtomically and readWholeFile in a TempFolder. A replaced file must keep either
 * its old bytes or get the new ones whole, keep its mode, leave no temporary file behind and still
 * be updated when it is reached through a symbolic link. Failures come from a read-only folder or
 * file under runUnprivileged, or from a forked child with a 100-byte file size limit. Each failure
 * must arrive as a std::runtime_error that gives a Spanish reason.
 */
#include "common/AtomicFile.h"

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(AtomicFile, FailedWriteLeavesOldFileIntact) {
    TempFolder dir;
    const QString path = dir.write("sonaro.ini", "old\r\n");
    // These flags give r-x to owner, group and others (0555). No new entry can be made in the
    // folder, but the old file stays readable.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                          QFile::ReadGroup | QFile::ExeGroup;
    QFile::setPermissions(dir.path(), readOnly);
    // The lambda answers 0 only when the write throws std::runtime_error and 1 when it returns
    // normally.
    const int code = runUnprivileged([&] {
        try {
            writeFileAtomically(path, "new\r\n");
        } catch (const std::runtime_error&) {
            return 0;
        }
        return 1;
    });
    // Gives the owner write access to the folder again whatever the child answered, undoing the
    // lock above.
    QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
    EXPECT_EQ(code, 0) << "the write must fail with an exception";
    EXPECT_EQ(dir.read("sonaro.ini"), QByteArray("old\r\n"));
}

TEST(AtomicFile, WritesAndReadsWhole) {
    TempFolder dir;
    writeFileAtomically(dir.file("a.dat"), QByteArray(1000, 'x'));
    const FileContents back = readWholeFile(dir.file("a.dat"));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.bytes.size(), 1000);
    // A missing file gives ok false rather than an exception.
    EXPECT_FALSE(readWholeFile(dir.file("missing.dat")).ok);
}

// Returns the permission bits including setuid, setgid and sticky (mask 07777), with stat
// following links. It returns 0 when stat fails.
static unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(AtomicFile, LeavesNoTemporaryFileAndKeepsTheOldMode) {
    TempFolder dir;
    const QString path = dir.write("DirsComp.dat", "old\r\n");
    // The file is 0640 before the write, and the replaced file must carry that same mode.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    writeFileAtomically(path, "new\r\n");
    EXPECT_EQ(dir.read("DirsComp.dat"), QByteArray("new\r\n"));
    EXPECT_EQ(modeOf(path), 0640u);
    // A file that does not exist yet, written with the third argument true, must come out 0600.
    writeFileAtomically(dir.file("sonaro.ini"), "Clave=1\r\n", true);
    EXPECT_EQ(modeOf(dir.file("sonaro.ini")), 0600u);
    // Hidden is included so that a leftover dot-named file would show. Exactly these two sorted
    // names means nothing else remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("DirsComp.dat"), QStringLiteral("sonaro.ini")}));
}

TEST(AtomicFile, ALinkStaysAndTheFileItNamesIsReplaced) {
    TempFolder dir;
    // The real file sits in the datos subfolder and the link sits at the top, so a link
    // overwritten by a plain file would be seen.
    const QString real = dir.write("datos/sonaro.ini", "old\r\n");
    const QString link = dir.file("sonaro.ini");
    ASSERT_TRUE(QFile::link(real, link));
    writeFileAtomically(link, "new\r\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read("datos/sonaro.ini"), QByteArray("new\r\n"));
}

TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
    TempFolder dir;
    const QString path = dir.write("PList1.dat", "old");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The folder itself lets anyone write: only the file's own mode may refuse.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    // Answers 0 for the Spanish permission-denied reason, 2 for any other message, and 1 when the
    // write did not fail.
    const int code = runUnprivileged([&] {
        try {
            writeFileAtomically(path, "new");
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what()).endsWith(QStringLiteral(": permiso denegado")) ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.read("PList1.dat"), QByteArray("old"));
}

// A disk that fills half-way through a file small enough to sit in a write buffer: the failure must still
// be seen, the old file kept and the cause told in Spanish.
TEST(AtomicFile, ADiskFullHalfWayKeepsTheOldFileAndSaysWhy) {
    TempFolder dir;
    const QString path = dir.write("DirsComp.dat", "old\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past RLIMIT_FSIZE the child would be killed by SIGXFSZ. With the signal ignored, the
        // write fails with EFBIG instead, and that error must be reported.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 100 bytes, so the 1000-byte content fails after its
        // first 100 bytes.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writeFileAtomically(path, QByteArray(1000, 'x'));
        } catch (const std::runtime_error& e) {
            // _exit keeps the forked copy of the test runner from running its exit handlers. The
            // child exits 0 for the expected reason, 2 for another message, and 1 when nothing
            // failed.
            _exit(QString::fromUtf8(e.what()).endsWith(QStringLiteral("el archivo excede el tamaño que admite el disco")) ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(dir.read("DirsComp.dat"), QByteArray("old\r\n"));
    // Only the old file may remain, with no partly written file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DirsComp.dat")});
}
