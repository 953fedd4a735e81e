#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <vector>

// Every kind of file the program writes, each with its real save code and its real reader, for the crash
// and full-disk tests. The save runs in the helper process tests/crash/SaveLoop.cpp; the rest in the test.
//
// A new kind is one more entry in saveKinds(): the files it writes, how to make what its save works on, one
// save of content 0 or 1 through the program's own code, and the files read back the program's way.
struct SaveKind {
    QString name;
    QStringList files; // in the folder; what a kill or a full disk must leave whole
    // Makes what the save works on (songs, shared folders, source sounds); may leave a first version of
    // the files, which then counts as a version a kill may leave.
    std::function<void(const QString& dir)> prepare;
    // Prepared anew before each kill: the first save is the one under test (a tag appended to a song).
    bool preparedEachRound = false;
    // One save of content 0 or 1; throws std::runtime_error with the text the user would be shown.
    std::function<void(const QString& dir, int content)> save;
    // The files as the program reads them back; equal results mean the same version.
    std::function<QByteArray(const QString& dir)> readBack;
    // What the user is told when the disk fills half-way (a part of the message).
    QString fullMessage;
    // RLIMIT_FSIZE for the full-disk save, from the sizes of the files before and after a good save.
    std::function<qint64(qint64 before, qint64 after)> fullLimit = [](qint64, qint64 after) { return after / 3; };
};

// Test lists name the kind rather than its address.
inline void PrintTo(const SaveKind* kind, std::ostream* os) { *os << kind->name.toStdString(); }

const std::vector<SaveKind>& saveKinds();
const SaveKind* findSaveKind(const QString& name);
