#include "common/AtomicFile.h"

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(AtomicFile, FailedWriteLeavesOldFileIntact) {
    TempFolder dir;
    const QString path = dir.write("sonaro.ini", "old\r\n");
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                          QFile::ReadGroup | QFile::ExeGroup;
    QFile::setPermissions(dir.path(), readOnly);
    const int code = runUnprivileged([&] {
        try {
            writeFileAtomically(path, "new\r\n");
        } catch (const std::runtime_error&) {
            return 0;
        }
        return 1;
    });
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
    EXPECT_FALSE(readWholeFile(dir.file("missing.dat")).ok);
}
