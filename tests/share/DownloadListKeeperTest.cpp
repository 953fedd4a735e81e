// DownLst.dat kept in step with the transfer list: what a restart must see reaches the disk within seconds,
// several changes in one write; progress and the scheduler's passing states are not written.
#include "share/DownloadListKeeper.h"
#include "net/NetTestSupport.h"
#include "share/DownloadListFile.h"
#include "share/TransferList.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// All entries start in the scheduler's first state, "Procesando...", with size "1000". Only the ID
// and the name vary.
DownloadEntry entry(int id, const char* name) {
    DownloadEntry e;
    e.id = id;
    e.nombre = QString::fromLatin1(name);
    e.pctaje = QStringLiteral("0%");
    e.estado = QStringLiteral("Procesando...");
    e.size = QStringLiteral("1000");
    return e;
}

// Loads what the keeper wrote from the folder's DownLst.dat and returns the names in file order.
QStringList savedNames(const TempFolder& dir) {
    QStringList names;
    for (const DownloadEntry& e :
         DownloadListFile::load(dir.file(QString::fromLatin1(DownloadListFile::kFileName))))
        names << e.nombre;
    return names;
}

} // namespace

TEST(DownloadListKeeper, WritesOnlyAfterTheLogin) {
    ensureApplication();
    TempFolder dir;
    TransferList list;
    // A null failure callback: this test does not look at reports.
    DownloadListKeeper keeper(list, dir.path(), nullptr);
    list.appendEntry(entry(0, "a.mp3"));
    list.removeEntry(0);
    EXPECT_FALSE(keeper.pending()) << "until the login the file on disk is the list to keep";
    keeper.start();
    list.appendEntry(entry(0, "a.mp3"));
    EXPECT_TRUE(keeper.pending());
}

TEST(DownloadListKeeper, WritesWhatARestartMustSeeWithinSeconds) {
    ensureApplication();
    // Each case is a change to a two-entry list, whether that change alone must schedule a write,
    // and the names expected on disk after it.
    struct Change {
        const char* what;
        std::function<void(TransferList&)> make;
        bool written;
        QStringList names; // the saved list afterwards, when written
    };
    const QStringList both{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")};
    const std::vector<Change> changes = {
        {"added",
         [](TransferList& l) { l.appendEntry(entry(2, "c.mp3")); },
         true,
         {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}},
        {"removed", [](TransferList& l) { l.removeEntry(0); }, true, {QStringLiteral("b.mp3")}},
        {"completed", [](TransferList& l) { l.setEntryState(0, QStringLiteral("Completa")); }, true, both},
        {"failed",
         [](TransferList& l) { l.setEntryState(0, QStringLiteral("Error: Tiempo de espera agotado")); }, true,
         both},
        {"given up", [](TransferList& l) { l.setEntryState(0, QStringLiteral("501 No existe el archivo")); },
         true, both},
        {"progress", [](TransferList& l) { l.setEntryProgress(0, QStringLiteral("40%")); }, false, {}},
        {"connecting",
         [](TransferList& l) { l.setEntryState(0, QStringLiteral("Conectando...")); },
         false,
         {}},
        {"receiving", [](TransferList& l) { l.setEntryState(0, QStringLiteral("Bajando")); }, false, {}},
        {"countdown", [](TransferList& l) { l.setEntryState(0, QStringLiteral("Offline(3)")); }, false, {}},
        {"no worker free", [](TransferList& l) { l.setEntryState(0, QString()); }, false, {}},
        {"upload", [](TransferList& l) { l.addUpload("s.mp3", 10, "pepe"); }, false, {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh folder and list per case, so a write left over from an earlier case cannot
        // satisfy the read-back.
        TempFolder dir;
        TransferList list;
        list.appendEntry(entry(0, "a.mp3"));
        list.appendEntry(entry(1, "b.mp3"));
        DownloadListKeeper keeper(list, dir.path(), nullptr);
        keeper.start();
        QElapsedTimer clock;
        // The clock starts before the change, so the 3000 ms bound covers the whole delay from the
        // change to the write.
        clock.start();
        c.make(list);
        // pending is checked right after the change, so the cases marked false show that the
        // change schedules nothing at all, not merely a later write.
        EXPECT_EQ(keeper.pending(), c.written);
        if (!c.written)
            continue;
        // More changes meanwhile ride on the same write.
        list.setEntryProgress(1, QStringLiteral("70%"));
        // Up to 5 s is allowed for the wait, but the next check requires the write to have come
        // within 3 s.
        EXPECT_TRUE(waitUntil([&] { return !keeper.pending(); }, 5000));
        EXPECT_LE(clock.elapsed(), 3000);
        EXPECT_EQ(savedNames(dir), c.names);
    }
}

TEST(DownloadListKeeper, AFailedWriteIsToldOnceUntilOneSucceeds) {
    ensureApplication();
    TempFolder dir;
    TransferList list;
    QStringList told;
    // A path under folders that do not exist, so every save fails.
    const QString missing = dir.file(QStringLiteral("no/such/folder/"));
    DownloadListKeeper keeper(list, missing, [&told](const QString& why) { told << why; });
    keeper.start();
    list.appendEntry(entry(0, "a.mp3"));
    // pending clears even after a failed write, which is what lets each wait end.
    EXPECT_TRUE(waitUntil([&] { return !keeper.pending(); }, 5000));
    list.appendEntry(entry(1, "b.mp3"));
    EXPECT_TRUE(waitUntil([&] { return !keeper.pending(); }, 5000));
    // Two failed writes in a row give exactly one report.
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0].isEmpty());
}
