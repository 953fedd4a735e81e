/*
 * Google Test cases for command-line parsing, the data-file reset and process priority. Priority
 * levels 0 to 3 map to niceness 19 down to -20, and level 4 throws std::runtime_error. The cases
 * where the system refuses a raise run inside runUnprivileged, whose result must be 0; each
 * nonzero return marks the check that failed.
 */
#include "app/CommandLine.h"
#include "app/DataFiles.h"
#include "app/ProcessPriority.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>

TEST(CommandLine, OnlyTheFirstArgumentCountsWithItsCaseRules) {
    struct {
        QStringList args;
        bool noAudioCheck, reset;
    } const cases[] = {
        {{}, false, false},
        {{"-noaudiocheck"}, true, false},
        {{"-NOAUDIOCHECK"}, false, false},
        {{"-RESET"}, false, true},
        {{"-reset"}, false, true},
        {{"-noaudiocheck", "-RESET"}, true, false},
        {{"-RESET", "-noaudiocheck"}, false, true},
        {{"song.mp3"}, false, false},
    };
    // Only the first argument is read: -noaudiocheck counts only in lower case, -reset in upper or
    // lower case, and a second flag or a file name is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine cl = CommandLine::parse(c.args);
        EXPECT_EQ(cl.noAudioCheck, c.noAudioCheck);
        EXPECT_EQ(cl.reset, c.reset);
    }
}

TEST(DataFiles, ResetDeletesTheEightFilesWhateverTheirCase) {
    TempFolder dir;
    for (const char* name : {"sonaro.ini", "PList1.dat", "plist2.DAT", "VirtIDs.dat", "DirsComp.dat", "Swap.dat",
                             "DownLst.dat", "mine.mp3"})
        dir.write(QString::fromLatin1(name), "x");
    // File names match regardless of case, as plist2.DAT shows; the seven data files present are
    // deleted and other files stay.
    resetDataFiles(dir.path()); // SrdFiles.dat is missing: no error
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"mine.mp3"});
}

TEST(ProcessPriority, OutOfRangeRaisesTheMessage) {
    try {
        SetProcessPriority(4);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Error al cambiar la prioridad de Sonaro"));
    }
    EXPECT_EQ(SetProcessPriority(1), QStringLiteral("Normal"));
    EXPECT_EQ(nicenessOfPriority(0), 19);
    EXPECT_EQ(nicenessOfPriority(3), -20);
}

TEST(ProcessPriority, ARefusedRaiseIsNoErrorAndLeavesTheLevel) {
    // At niceness 19 an ordinary user can go no higher: the options window keeps the choice for the next start.
    const int code = runUnprivileged([] {
        QString name;
        // Lowering to level 0 succeeds with niceness 19; asking for level 2 then returns false yet
        // still sets the name, leaving 19, and level 4 throws instead of returning.
        if (!ChangeProcessPriority(0, name) || name != QStringLiteral("Minima") || getpriority(PRIO_PROCESS, 0) != 19)
            return 1;
        if (ChangeProcessPriority(2, name) || name != QStringLiteral("Alta") || getpriority(PRIO_PROCESS, 0) != 19)
            return 2;
        try {
            ChangeProcessPriority(4, name);
            return 3;
        } catch (const std::runtime_error&) {
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(ProcessPriority, StartupKeepsTheBestLevelAllowedWithoutAMessage) {
    // An ordinary user asking for "Máxima" (-20) keeps what the system allows: here the niceness it has.
    const int code = runUnprivileged([] {
        const int before = getpriority(PRIO_PROCESS, 0);
        // The allowed variant returns the niceness it ends with instead of failing: the unchanged
        // value when a raise is refused, 19 for level 0.
        const int got = SetProcessPriorityAllowed(3);
        if (got != before || getpriority(PRIO_PROCESS, 0) != before)
            return 1;
        try {
            SetProcessPriority(3); // the options window still reports the refusal
            return 2;
        } catch (const std::runtime_error&) {
        }
        return SetProcessPriorityAllowed(0) == 19 ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}
