// The file server of THiloTM against Python's ftplib (active mode) as an independent client, against our
// own download worker, under a storm of connections, and its port rules.
#include "ShareFixture.h"

#include "net/FtpClient.h"
#include "net/NetTestSupport.h"
#include "net/RawControl.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

QStringList lines(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts)
        list.append(QString::fromLatin1(t));
    return list;
}

const char* kLogin[] = {"cmd:USER pepe", "cmd:PASS Va_por_la_sombraJuan"};

class FileServer : public ::testing::Test {
protected:
    // Each test starts with one 10000-byte song under music/, shared and scanned, and a running
    // server; a port of 0 means the server failed to start, so every test stops there.
    void SetUp() override {
        song = share.addSong(QStringLiteral("music/Cancion uno.mp3"), 10000, 1);
        ASSERT_EQ(share.shareAndScan(), 1);
        port = share.startServer();
        ASSERT_NE(port, 0);
    }
    // The steps go to ftpDialogue on the fixture's port; the expectations in this file show one
    // reply line per step, after the greeting line.
    QStringList dialogue(const QStringList& steps) { return ftpDialogue(port, steps); }
    // Puts the USER and PASS steps in front, so the first three answers are the greeting, 331 and
    // 230, and later answers start at index 3.
    QStringList loggedIn(const QStringList& steps) {
        return dialogue(QStringList{QString::fromLatin1(kLogin[0]), QString::fromLatin1(kLogin[1])} + steps);
    }
    // Names a file inside the fixture's folder; downloads land there, and share.folder.read reads
    // them back.
    QString out(const QString& name) { return share.folder.file(name); }

    ShareFixture share;
    QByteArray song;
    quint16 port = 0;
};

} // namespace

// The second RETR starts at 7952, which is 10000 minus 2048, so "tail" must hold the song's last
// 2048 bytes.
TEST_F(FileServer, FetchesASongWholeAndFromAnOffset) {
    const QStringList answers = loggedIn({QStringLiteral("cmd:CWD Monton"), QStringLiteral("cmd:TYPE I"),
                                          QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("whole")),
                                          QStringLiteral("retr:Cancion uno.mp3;10000|7952|") + out(QStringLiteral("tail")),
                                          QStringLiteral("cmd:QUIT")});
    EXPECT_EQ(answers, lines({"220 Trovamesh Dideredodu Daemon", "331 Password required for pepe.",
                              "230 User pepe logged in.",
                              "250 CWD command successful. \"Monton\" is current directory.", "200 Type set to I.",
                              "226 File sent ok", "226 File sent ok", "221 Goodbye."}));
    EXPECT_EQ(share.folder.read(QStringLiteral("whole")), song);
    EXPECT_EQ(share.folder.read(QStringLiteral("tail")), song.mid(7952));
}

// Each case runs on a fresh connection and compares every reply line exactly, with the case's
// description printed if it fails.
TEST_F(FileServer, AnswersEveryLineOfTheDialogueByteForByte) {
    struct Case {
        const char* what;
        QStringList steps;
        QStringList expected;
    } cases[] = {
        {"a wrong user gets the 421 line, then 530",
         {"cmd:USER maria", "cmd:PASS Va_por_la_sombraJuan", "resp"},
         lines({"220 Trovamesh Dideredodu Daemon", "331 Password required for maria.", "421 Nombre de usuario invalido.",
                "530 Login incorrect."})},
        {"a password without the prefix gets its 421 line, then 530; a retry on the same connection works",
         {"cmd:USER pepe", "cmd:PASS secreto", "resp", "cmd:USER pepe", "cmd:PASS Va_por_la_sombra"},
         lines({"220 Trovamesh Dideredodu Daemon", "331 Password required for pepe.", "421 No te la sabes.",
                "530 Login incorrect.", "331 Password required for pepe.", "230 User pepe logged in."})},
        {"commands before the login",
         {"cmd:TYPE I", "cmd:REST 5", "cmd:PORT 127,0,0,1,4,1", "cmd:RETR x;1", "cmd:CWD Monton"},
         lines({"220 Trovamesh Dideredodu Daemon", "530 Please login with USER and PASS.",
                "530 Please login with USER and PASS.", "530 Please login with USER and PASS.",
                "530 Please login with USER and PASS.", "250 CWD command successful. \"Monton\" is current directory."})},
        {"the filter and the server layer after the login",
         {kLogin[0], kLogin[1], "cmd:cwd Monton", "cmd:CWD monton", "cmd:CWD Monton/..", "cmd:PASV", "cmd:LIST",
          "cmd:OPEN", "cmd:open x", "cmd:DELE a", "cmd:type a", "cmd:REST 0", "cmd:REST x", "cmd:REST 7952",
          "cmd:PORT 10,0,0,1,4,1", "cmd:PORT 127,0,0,1,0,21"},
         lines({"220 Trovamesh Dideredodu Daemon", "331 Password required for pepe.", "230 User pepe logged in.",
                "250 CWD command successful. \"Monton\" is current directory.", "500 Error de sintaxis.",
                "500 Error de sintaxis.", "500 Error de sintaxis.", "500 Error de sintaxis.",
                "500 'OPEN': command not understood.", "500 'OPEN': command not understood.", "500 Error de sintaxis.",
                "200 Type set to a.", "501 Required byte offset parameter bad or missing.",
                "501 Required byte offset parameter bad or missing.",
                "350 REST supported. Ready to resume at byte offset 7952.", "500 Illegal PORT command.",
                "500 Illegal PORT command."})},
    };
    // The case steps start out as const char* literals and so are read as UTF-8; the round trip
    // through Latin-1 keeps each step to characters of one byte. The steps here are ASCII, so it
    // leaves them unchanged.
    for (Case& c : cases) {
        for (QString& s : c.steps)
            s = QString::fromLatin1(s.toLatin1());
        EXPECT_EQ(dialogue(c.steps), c.expected) << c.what;
    }
}

// The extra file under private/ is created but never scanned, so the third request reaches toward
// a real file on disk that is not shared.
TEST_F(FileServer, RefusesWhatIsNotExactlyShared) {
    share.addSong(QStringLiteral("private/Cancion uno.mp3.bak"), 50, 9);
    const QString sink = QStringLiteral("|") + out(QStringLiteral("x"));
    const QStringList answers = loggedIn({
        QStringLiteral("retr:Cancion uno.mp;10000|") + sink,       // a prefix of a shared name
        QStringLiteral("retr:..;10000|") + sink,
        QStringLiteral("retr:../private/Cancion uno.mp3.bak;50|") + sink,
        QStringLiteral("retr:Cancion uno.mp3;9999|") + sink,
        QStringLiteral("retr:Cancion uno.mp3|") + sink,
    });
    // mid(3) skips the greeting, 331 and 230; the five answers follow the five requests: a prefix,
    // "..", a path outside the share, a wrong size, and a missing size.
    EXPECT_EQ(answers.mid(3), lines({"500 Cannot RETR.", "501 Cannot RETR. Nombre de archivo invalido.",
                                     "501 Cannot RETR. Nombre de archivo invalido.", "500 Cannot RETR.",
                                     "501 Cannot RETR. Falta el tama\xf1" "o del archivo."}));
    // Refused requests must leave no row in the transfer list.
    EXPECT_EQ(share.list->topLevelItemCount(), 0);
}

TEST_F(FileServer, ANameThatIsNotUtf8TravelsAsItsBytes) {
    // These bytes are not valid UTF-8, so the file is made with fopen on the raw bytes rather than
    // through a QString path.
    const QByteArray name = "caf\xe9 \xff.mp3"; // Windows-1252 bytes on a UTF-8 system
    const QByteArray path = QFile::encodeName(share.root()) + "music/" + name;
    FILE* f = std::fopen(path.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("12345", f);
    std::fclose(f);
    // Two files are counted now: the fixture's song and this one.
    ASSERT_EQ(share.shareAndScan(), 2);
    const QStringList answers =
        loggedIn({QStringLiteral("retr:") + QString::fromLatin1(name) + QStringLiteral(";5||") + out(QStringLiteral("c"))});
    EXPECT_EQ(answers.value(3), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(share.folder.read(QStringLiteral("c")), "12345");
}

TEST_F(FileServer, AFileChangedSinceTheScanIsRefused) {
    // The file is replaced without a new scan, so the index still says 10000 bytes while the disk
    // holds 12000; the server must refuse the file instead of sending the changed one.
    share.addSong(QStringLiteral("music/Cancion uno.mp3"), 12000, 2); // replaced by another size
    const QStringList answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("x"))});
    EXPECT_EQ(answers.value(3), QStringLiteral("500 Cannot RETR."));
}

// Both folders hold "Cancion uno.mp3", at 10000 and 20000 bytes, so the size after the semicolon
// decides which file is read.
TEST_F(FileServer, OfTheSameNameInTwoFoldersTheFirstOfTheRightSizeIsServed) {
    const QByteArray other = share.addSong(QStringLiteral("more/Cancion uno.mp3"), 20000, 3);
    ASSERT_EQ(share.shareAndScan({QStringLiteral("music/"), QStringLiteral("more/")}), 2);
    const QStringList answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;20000||") + out(QStringLiteral("b")),
                                          QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("a"))});
    EXPECT_EQ(answers.mid(3), lines({"226 File sent ok", "226 File sent ok"}));
    EXPECT_EQ(share.folder.read(QStringLiteral("b")), other);
    EXPECT_EQ(share.folder.read(QStringLiteral("a")), song);
}

TEST_F(FileServer, AccentedNamesAndNamesWithASemicolonAreServedAndShownRight) {
    const QByteArray cancion = share.addSong(QStringLiteral("music/Música/Canción.mp3"), 3000, 7);
    const QByteArray artist = share.addSong(QStringLiteral("music/Artist; Song.mp3"), 4000, 8);
    ASSERT_EQ(share.shareAndScan(), 3);
    QStringList shown;
    TransferList& list = *share.list;
    // The filename column is read when the user column changes; in the upload test, the user
    // column is where a row becomes whole.
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) {
        if (a.column() == TransferList::ColUsuario)
            shown << list.topLevelItem(a.row())->text(TransferList::ColArchivo);
    });
    // ftplib sends the names in Latin-1, which is Windows-1252 for these letters.
    const QStringList answers = loggedIn({QStringLiteral("retr:Canción.mp3;3000||") + out(QStringLiteral("c")),
                                          QStringLiteral("retr:Artist; Song.mp3;4000||") + out(QStringLiteral("a"))});
    EXPECT_EQ(answers.mid(3), lines({"226 File sent ok", "226 File sent ok"}));
    EXPECT_EQ(share.folder.read(QStringLiteral("c")), cancion);
    EXPECT_EQ(share.folder.read(QStringLiteral("a")), artist);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Canción.mp3"), QStringLiteral("Artist; Song.mp3")}));
}

// The copy under music/ is deleted after the scan, while the copy under more/ has the same size,
// so the server must pass over the missing copy and send the second one.
TEST_F(FileServer, ACopyDeletedSinceTheScanLeavesTheNextCopyServed) {
    const QByteArray second = share.addSong(QStringLiteral("more/Cancion uno.mp3"), 10000, 4);
    ASSERT_EQ(share.shareAndScan({QStringLiteral("music/"), QStringLiteral("more/")}), 2);
    ASSERT_TRUE(QFile::remove(share.root() + QStringLiteral("music/Cancion uno.mp3")));
    const QStringList answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("x"))});
    EXPECT_EQ(answers.value(3), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(share.folder.read(QStringLiteral("x")), second);
}

// Three open connections fill every slot; the fourth-client test shows that a fourth is turned
// away. These three never log in, and the server must drop them so the download can get through.
TEST_F(FileServer, ThreeSilentConnectionsGiveWayToADownloadWithin35Seconds) {
    QElapsedTimer clock;
    clock.start();
    RawControl silent[3];
    for (RawControl& c : silent) {
        ASSERT_TRUE(c.open(port));
        EXPECT_EQ(c.line(), "220 Trovamesh Dideredodu Daemon");
    }
    // Python's ftplib asks again every second, as a member's next attempt would.
    QStringList answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("x"))});
    EXPECT_EQ(answers, lines({"421 Too many users connected."}));
    // The loop ends once a connection gets the greeting, or once 35 s have passed, which the next
    // check treats as a failure.
    while (answers.value(0) != QStringLiteral("220 Trovamesh Dideredodu Daemon") && clock.elapsed() < 35000) {
        // The predicate never holds, so this waits the whole 1000 ms between attempts.
        waitUntil([] { return false; }, 1000);
        answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("x"))});
    }
    EXPECT_LT(clock.elapsed(), 35000);
    EXPECT_EQ(answers.value(3), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(share.folder.read(QStringLiteral("x")), song);
    // Checks that the server closed the silent connections, not that the test closed them.
    for (RawControl& c : silent)
        EXPECT_TRUE(c.waitClosed(1000)) << "closed for not logging in";
}

TEST_F(FileServer, AFourthClientIsTurnedAway) {
    RawControl held[3];
    for (RawControl& c : held) {
        ASSERT_TRUE(c.open(port));
        EXPECT_EQ(c.line(), "220 Trovamesh Dideredodu Daemon");
    }
    EXPECT_EQ(dialogue({}), lines({"421 Too many users connected."}));
    // The test waits for the server to count only two clients before it tries again; without that
    // wait, the next dialogue could still meet a full server.
    held[0].socket().disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return share.service->server().clientCount() == 2; }));
    EXPECT_EQ(dialogue({QStringLiteral("cmd:QUIT")}), lines({"220 Trovamesh Dideredodu Daemon", "221 Goodbye."}));
}

TEST_F(FileServer, OurWorkerDownloadsWholeAndResumed) {
    // The service's own download worker is aimed at the local server, and the remote file carries
    // its size after the semicolon, as in the RETR steps.
    FtpClient& worker = share.service->worker(0);
    worker.setHostName(QStringLiteral("127.0.0.1"));
    worker.setPort(port);
    worker.setUserName("pepe");
    worker.setPassword("Va_por_la_sombraJuan");
    worker.setRemoteDirectory("Monton");
    worker.setRemoteFile("Cancion uno.mp3;10000");
    worker.setLocalFile(QFile::encodeName(out(QStringLiteral("bajada.mp3"))));
    int done = -1;
    // done stays at -1 until requestDone fires; 0 means success, and any other value is an error
    // code shown through errorText.
    QObject::connect(&worker, &FtpClient::requestDone, [&](FtpClient::Request, int error) { done = error; });
    worker.get();
    ASSERT_TRUE(waitUntil([&] { return done >= 0; }));
    EXPECT_EQ(done, 0) << worker.errorText().toStdString();
    EXPECT_EQ(worker.lastReply(), "226 File sent ok");
    EXPECT_EQ(share.folder.read(QStringLiteral("bajada.mp3")), song);

    // A file of 10000 bytes expected as 10000 resumes at 7952 (size - 2048) and ends identical.
    done = -1;
    // With an offset of 7952, only the last 2048 bytes are fetched into the file already there, so
    // the file must still equal the song byte for byte.
    worker.get(10000 - 2048);
    ASSERT_TRUE(waitUntil([&] { return done >= 0; }));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(worker.startOffset(), 7952);
    EXPECT_EQ(share.folder.read(QStringLiteral("bajada.mp3")), song);
}

TEST_F(FileServer, UploadRowsShowTheTransferAndGoWhenItEnds) {
    // 6 * 1024 * 1024 = 6291456 bytes, the size named in the RETR below; the file is large enough
    // that progress is seen at more than one value, as the check at least two demands.
    const QByteArray big = share.addSong(QStringLiteral("music/grande.mp3"), 6 * 1024 * 1024, 5);
    ASSERT_EQ(share.shareAndScan(), 2);
    struct Seen {
        QString id, name, pct, size, state, user;
    };
    QList<Seen> rows;
    QStringList progress;
    TransferList& list = *share.list;
    // A row is whole once its last column is written; after that only its progress changes.
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&) {
        QTreeWidgetItem* item = list.topLevelItem(a.row());
        // A row whose user column is still empty is only partly written, so changes to it are
        // ignored.
        if (item == nullptr || item->text(TransferList::ColUsuario).isEmpty())
            return;
        // Each row is recorded once, when its user column is written; after that, only distinct
        // new percentages are added.
        if (a.column() == TransferList::ColUsuario)
            rows.append({item->text(0), item->text(1), item->text(2), item->text(3), item->text(4), item->text(5)});
        const QString pct = item->text(TransferList::ColPct);
        if (progress.isEmpty() || progress.last() != pct)
            progress.append(pct);
    });
    const QStringList answers = loggedIn({QStringLiteral("retr:grande.mp3;6291456||") + out(QStringLiteral("g"))});
    EXPECT_EQ(answers.value(3), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(share.folder.read(QStringLiteral("g")), big);
    // One download must make exactly one row, shown at 0% with its size in KB.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, QStringLiteral("0"));
    EXPECT_EQ(rows[0].name, QStringLiteral("grande.mp3"));
    EXPECT_EQ(rows[0].state, QStringLiteral("Transmitiendo"));
    EXPECT_EQ(rows[0].user, QStringLiteral("Juan"));
    EXPECT_EQ(rows[0].pct, QStringLiteral("0%"));
    EXPECT_TRUE(rows[0].size.endsWith(QStringLiteral("KB")));
    ASSERT_GE(progress.size(), 2) << progress.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(progress.last(), QStringLiteral("100%"));
    int previous = -1;
    for (const QString& p : progress) {
        // chopped(1) removes the trailing '%', so "37%" becomes 37; the values must never go down.
        const int value = p.chopped(1).toInt();
        EXPECT_GE(value, previous);
        previous = value;
    }
    // When the transfer ends, its row must leave the list.
    EXPECT_TRUE(waitUntil([&] { return list.topLevelItemCount() == 0; }));
}

TEST_F(FileServer, AStormOfConnectionsLeavesTheServerAsItWas) {
    // Settle, then count what the process holds.
    waitUntil([] { return false; }, 200);
    const int before = openDescriptors();
    // The script makes 1000 connections to the server and prints how many answers it got of each
    // kind; it may run for up to 120 s.
    const ProcessResult storm = runWhileServing(
        python(), {QStringLiteral(SONARO_SHARE_TEST_DIR "/ftp_storm.py"), QStringLiteral("127.0.0.1"),
                   QString::number(port), QStringLiteral("1000")},
        120000);
    ASSERT_EQ(storm.exitCode, 0) << storm.err.constData();
    // 3 + 997 = 1000: only three connections get the greeting, and each of the rest gets 421.
    EXPECT_EQ(storm.out.trimmed(), "220=3 421=997 other=0");
    // The server must first drop every client; then the process must hold no more descriptors than
    // it held before the storm.
    ASSERT_TRUE(waitUntil([&] { return share.service->server().clientCount() == 0; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, 20000))
        << "before " << before << " after " << openDescriptors();
    // Served normally afterwards.
    const QStringList answers = loggedIn({QStringLiteral("retr:Cancion uno.mp3;10000||") + out(QStringLiteral("after"))});
    EXPECT_EQ(answers.value(3), QStringLiteral("226 File sent ok"));
    EXPECT_EQ(share.folder.read(QStringLiteral("after")), song);
}

TEST(PortRules, APortInUseIsAskedAboutAndYesMovesOnByTen) {
    // Both servers keep their ports busy; 47021 and 47031 are each ten ports apart, so the
    // fixture's tries land on them.
    QTcpServer blockers[2];
    ASSERT_TRUE(blockers[0].listen(QHostAddress::AnyIPv4, 47021));
    ASSERT_TRUE(blockers[1].listen(QHostAddress::AnyIPv4, 47031));
    {
        ShareFixture share;
        share.service->server().setListenAddress(QHostAddress::AnyIPv4);
        share.firstPort = 47021;
        // 47021 and 47031 are busy and the fixture answers yes to each question, so the tries go
        // 47021, 47031, 47041, with one question for each busy port.
        EXPECT_EQ(share.startServer(), 47041);
        EXPECT_EQ(share.questions,
                  QStringList({QStringLiteral("Ya hay otro servicio utilizando el puerto 47021\r\n¿Deseas usar el puerto 47031?"),
                               QStringLiteral("Ya hay otro servicio utilizando el puerto 47031\r\n¿Deseas usar el puerto 47041?")}));
    }
    {
        ShareFixture share;
        share.service->server().setListenAddress(QHostAddress::AnyIPv4);
        share.firstPort = 47021;
        // When the answer is No, startServer must throw after the first question and leave nothing
        // listening.
        share.answer = false;
        try {
            share.startServer();
            FAIL() << "started although the user said No";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Imposible iniciar el servidor local");
        }
        EXPECT_EQ(share.questions.size(), 1);
        EXPECT_FALSE(share.service->server().isListening());
    }
}

TEST(PortRules, APermissionRefusalMovesOnWithoutAQuestion) {
    ensureApplication();
    // As an ordinary user, ports below 1024 are refused: 1001, 1011, 1021 go by without a question, 1031 is
    // the first the system allows.
    const int code = runUnprivileged([] {
        ShareFixture share;
        share.firstPort = 1001;
        try {
            const quint16 port = share.startServer();
            if (!share.questions.isEmpty())
                return 3;
            // Each refused port is skipped by ten, so the first allowed port is 1031.
            return port == 1031 ? 0 : 4;
        } catch (...) {
            return 5;
        }
    });
    EXPECT_EQ(code, 0);
}
