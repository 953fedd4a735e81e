// Downloads between two members on loopback: the sharer's real file server, the downloader's three workers and
// its scheduler ticked by hand; resume, retry against a server that breaks off, questions, names, the list file.
#include "DownloadRig.h"

#include "net/LocalAddresses.h"
#include "net/NetTestSupport.h"
#include "share/DownloadListFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The state an entry shows as soon as a tick has handed it to a worker.
const QString kConectando = QStringLiteral("Conectando...");

// A sharer with songs of the given sizes, named s0.mp3, s1.mp3, …, serving on loopback.
struct Sharer {
    // Song i is added under music/ with seed i + 1, so the songs differ. After the scan the server
    // is started, and its port is what the download results name.
    explicit Sharer(const QList<qsizetype>& sizes) {
        for (int i = 0; i < sizes.size(); ++i)
            songs.append(share.addSong(QStringLiteral("music/s%1.mp3").arg(i), sizes[i], quint32(i + 1)));
        share.shareAndScan();
        port = share.startServer();
        // Counts the rows the sharer's transfer list gains, one per upload it serves.
        QObject::connect(share.list->model(), &QAbstractItemModel::rowsInserted, [this] { ++uploadsShown; });
    }
    static QString name(int i) { return QStringLiteral("s%1.mp3").arg(i); }

    ShareFixture share;
    QList<QByteArray> songs;
    quint16 port = 0;
    int uploadsShown = 0;
};

// The retry server of flaky_ftp.py, serving one file.
struct FlakyServer {
    // The script prints its port as its first line. If nothing comes within 10 s, port stays 0,
    // which the tests assert against. cuts and mode choose how it misbehaves, and it logs each
    // command it receives into logDir.
    FlakyServer(const QString& file, const QString& name, int cuts, const char* mode) {
        process.start(python(), {QStringLiteral(SONARO_SHARE_TEST_DIR "/flaky_ftp.py"), file, name,
                                 QString::number(cuts), QString::fromLatin1(mode), logDir.file(QStringLiteral("log"))});
        if (process.waitForReadyRead(10000))
            port = quint16(process.readLine().trimmed().toUInt());
    }
    ~FlakyServer() {
        process.kill();
        process.waitForFinished(5000);
    }
    // The logged command lines that start with word, for example "RETR 0".
    QByteArrayList logged(const char* word) {
        QByteArrayList lines;
        for (const QByteArray& line : logDir.read(QStringLiteral("log")).split('\n'))
            if (line.startsWith(word))
                lines.append(line);
        return lines;
    }
    QByteArrayList retrs() { return logged("RETR"); }
    TempFolder logDir;
    QProcess process;
    quint16 port = 0;
};

bool waitForState(DownloadRig& rig, int index, const std::function<bool(const QString&)>& pred, int ms = 20000) {
    // The count is checked before state(index) because the entry may not exist yet, or may already
    // have left the list.
    return waitUntil([&] { return rig.list.entryCount() > index && pred(rig.state(index)); }, ms);
}

} // namespace

TEST(Downloads, ThreeSongsArriveWholeAndTheSharerDropsItsUploads) {
    // 2,000,001 bytes divided by 1024 is about 1953.1, shown as "1,953KB".
    Sharer sharer({3'000'000, 2'000'001, 3000});
    DownloadRig rig;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.downloads->StartDownload(DownloadRig::result(Sharer::name(i), sharer.songs[i].size(), sharer.port)));
    EXPECT_EQ(rig.states(), QStringList(3, QStringLiteral("Procesando...")));
    EXPECT_EQ(rig.list.entryAt(1).sizekb, QStringLiteral("1,953KB"));
    EXPECT_TRUE(rig.list.entryAt(1).hasSources);
    rig.downloads->tick();
    // One tick starts all three, because there are exactly three workers.
    EXPECT_EQ(rig.states(), QStringList(3, kConectando));
    ASSERT_TRUE(waitUntil([&] { return rig.states() == QStringList(3, QStringLiteral("Completa")); }, 30000))
        << rig.states().join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.list.entryAt(i).pctaje, QStringLiteral("100%"));
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/") + Sharer::name(i)), sharer.songs[i]) << i;
        EXPECT_TRUE(rig.infos.contains(QStringLiteral("Descarga de %1 completa.").arg(Sharer::name(i))));
    }
    // The sharer showed three uploads, then removes each once it ends.
    EXPECT_EQ(sharer.uploadsShown, 3);
    EXPECT_TRUE(waitUntil([&] { return sharer.share.list->topLevelItemCount() == 0; }));
    rig.downloads->tick();
    EXPECT_EQ(rig.list.entryCount(), 0) << "completed entries leave on the next tick";
    EXPECT_TRUE(rig.general.isEmpty()) << rig.general.join(QLatin1Char('\n')).toStdString();
}

TEST(Downloads, FourAtOnceTheFourthWaitsForAFreeWorker) {
    Sharer sharer({200'000, 200'000, 200'000, 200'000});
    DownloadRig rig;
    rig.config.notifyDone = false;
    for (int i = 0; i < 4; ++i)
        rig.downloads->StartDownload(DownloadRig::result(Sharer::name(i), sharer.songs[i].size(), sharer.port));
    rig.downloads->tick();
    // The fourth entry gets an empty state, meaning no worker was free.
    EXPECT_EQ(rig.states(), (QStringList{kConectando, kConectando, kConectando, QString()}));
    // The third worker took entry 0: an entry with ID 0 still holds its worker.
    EXPECT_EQ(rig.workers[2]->tag(), 0);
    EXPECT_EQ(rig.workers[1]->tag(), 1);
    EXPECT_EQ(rig.workers[0]->tag(), 2);
    ASSERT_TRUE(waitUntil([&] { return rig.state(0) == QStringLiteral("Completa") && rig.state(1) == QStringLiteral("Completa") &&
                                       rig.state(2) == QStringLiteral("Completa"); }));
    EXPECT_EQ(rig.state(3), QString());
    rig.downloads->tick();
    ASSERT_EQ(rig.list.entryCount(), 1);
    EXPECT_NE(rig.state(0), QString()) << "the fourth starts once a worker is free";
    ASSERT_TRUE(rig.tickUntilEmpty());
    EXPECT_EQ(rig.home.read(QStringLiteral("descargas/s3.mp3")), sharer.songs[3]);
    EXPECT_TRUE(rig.infos.isEmpty()) << "AvisameTermino off: no message";
}

TEST(Downloads, APartialFileResumesTwoKilobytesBeforeItsEnd) {
    struct Case {
        qsizetype size, have, offset;
    } cases[] = {{5000, 1000, 0}, {10000, 10000, 7952}, {100'000, 60'000, 57'952}};
    for (const Case& c : cases) {
        Sharer sharer({c.size});
        DownloadRig rig;
        QDir().mkpath(rig.folder());
        QByteArray partial = sharer.songs[0].left(c.have);
        // A torn last write: the tail of what is there is wrong and must be fetched again.
        for (qsizetype i = std::max<qsizetype>(0, c.have - 100); i < c.have; ++i)
            partial[i] = char(~partial[i]);
        rig.home.write(QStringLiteral("descargas/s0.mp3"), partial);
        ASSERT_TRUE(rig.downloads->StartDownload(DownloadRig::result(Sharer::name(0), c.size, sharer.port)));
        // An existing, smaller file raises the three-way question. The rig's default Yes answer
        // continues the download.
        ASSERT_EQ(rig.questions.size(), 1);
        EXPECT_EQ(rig.questions[0], QStringLiteral("El archivo s0.mp3 esta en tu directorio de descargas\r\nPara continuar "
                                                   "descargandolo haz click en Si, para sobreescribirlo elige No, o "
                                                   "Cancelar para abortar."));
        rig.downloads->tick();
        ASSERT_EQ(rig.starts.size(), 1);
        EXPECT_EQ(rig.starts[0].second, c.offset) << c.have;
        ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s == QStringLiteral("Completa"); }))
            << rig.state(0).toStdString();
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/s0.mp3")), sharer.songs[0]) << c.have;
    }
}

TEST(Downloads, AFileLargerThanTheSongAsksBeforeAnything) {
    Sharer sharer({20'000});
    DownloadRig rig;
    QDir().mkpath(rig.folder());
    rig.home.write(QStringLiteral("descargas/s0.mp3"), QByteArray(30'000, 'x'));
    rig.downloads->StartDownload(DownloadRig::result(Sharer::name(0), 20'000, sharer.port));
    // Whatever StartDownload asked is cleared, so the question from the tick can be counted alone.
    rig.questions.clear();

    rig.yesAnswer = true; // "Si": cancel the download
    rig.downloads->tick();
    ASSERT_EQ(rig.questions.size(), 1);
    EXPECT_EQ(rig.questions[0],
              QStringLiteral("El archivo ") + rig.local(QStringLiteral("s0.mp3")) +
                  QStringLiteral(" ya existe en el directorio de descargas, pero es más grande de lo que deberia.\r\n"
                                 "Para CANCELAR la descarga haz click en \"Si\", para eliminar el archivo y reiniciar "
                                 "desde cero haz click en \"No\"\r\n\r\n¿Qué deseas hacer?"));
    rig.downloads->tick();
    // After "Si" the entry keeps showing "Conectando..." and holds worker 2, and later ticks ask
    // nothing more.
    EXPECT_EQ(rig.state(0), kConectando) << "it keeps its worker until deleted";
    EXPECT_EQ(rig.workers[2]->tag(), 0);
    EXPECT_EQ(rig.questions.size(), 1);
    rig.downloads->deleteEntry(0);
    EXPECT_EQ(rig.list.entryCount(), 0);
    // Deleting the entry frees its worker.
    EXPECT_EQ(rig.workers[2]->tag(), Downloads::kFreeWorker);
    EXPECT_EQ(rig.home.read(QStringLiteral("descargas/s0.mp3")).size(), 30'000) << "the file stays";

    rig.yesAnswer = false; // "No": delete it and start from zero
    rig.downloads->StartDownload(DownloadRig::result(Sharer::name(0), 20'000, sharer.port));
    rig.downloads->tick();
    ASSERT_EQ(rig.starts.size(), 1);
    // "No" removes the larger file, so the download starts at offset 0 and the result is exactly
    // the song.
    EXPECT_EQ(rig.starts[0].second, 0);
    ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s == QStringLiteral("Completa"); }));
    EXPECT_EQ(rig.home.read(QStringLiteral("descargas/s0.mp3")), sharer.songs[0]);
}

// The peer breaks the transfer off after half the file. Whether its 426 comes after that half or while
// most of it is still on the way, the half is kept and the resume asks only for the rest.
TEST(Downloads, ABrokenTransferCountsDownAndResumes) {
    // "cut" and "early" are the two script modes the comment above describes, one failing transfer
    // each.
    for (const char* mode : {"cut", "early"}) {
        SCOPED_TRACE(mode);
        TempFolder source;
        const QByteArray song = randomSong(400'000, 9);
        source.write(QStringLiteral("song"), song);
        FlakyServer server(source.file(QStringLiteral("song")), QStringLiteral("roto.mp3"), 1, mode);
        ASSERT_NE(server.port, 0);
        DownloadRig rig;
        rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("roto.mp3"), song.size(), server.port));
        rig.downloads->tick();
        ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s.startsWith(QStringLiteral("Error: ")); }))
            << rig.state(0).toStdString();
        // The peer's 426 reply becomes the entry's state, with "Error: " in front.
        EXPECT_EQ(rig.state(0), QStringLiteral("Error: 426 Connection closed; transfer aborted."));
        EXPECT_EQ(rig.workers[2]->tag(), Downloads::kFreeWorker);
        QStringList seen;
        // After an error, five ticks count from Offline(5) down to Offline(1), and the sixth puts
        // the entry back to "Procesando..."; the tick after that restarts it.
        for (int i = 0; i < 6; ++i) {
            rig.downloads->tick();
            seen.append(rig.state(0));
        }
        EXPECT_EQ(seen, (QStringList{QStringLiteral("Offline(5)"), QStringLiteral("Offline(4)"),
                                     QStringLiteral("Offline(3)"), QStringLiteral("Offline(2)"),
                                     QStringLiteral("Offline(1)"), QStringLiteral("Procesando...")}));
        const qint64 have = QFileInfo(rig.local(QStringLiteral("roto.mp3"))).size();
        // Half of 400,000 bytes, 200,000, is kept on disk.
        EXPECT_EQ(have, song.size() / 2);
        rig.downloads->tick();
        ASSERT_EQ(rig.starts.size(), 2);
        // The second start asks for 200,000 − 2048 = 197,952.
        EXPECT_EQ(rig.starts[1].second, have - 2048);
        ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s == QStringLiteral("Completa"); }));
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/roto.mp3")), song);
        EXPECT_TRUE(waitUntil([&] { return server.retrs().size() == 2; }));
        // The server saw the first full request and then the resume at the backed-off offset.
        EXPECT_EQ(server.retrs(), (QByteArrayList{"RETR 0", "RETR " + QByteArray::number(have - 2048)}));
    }
}

TEST(Downloads, A226OverAShortFileIsAnErrorNotComplete) {
    TempFolder source;
    const QByteArray song = randomSong(300'000, 10);
    source.write(QStringLiteral("song"), song);
    // In "short" mode the server sends half the file and then a completion reply.
    FlakyServer server(source.file(QStringLiteral("song")), QStringLiteral("corto.mp3"), 1, "short");
    DownloadRig rig;
    rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("corto.mp3"), song.size(), server.port));
    rig.downloads->tick();
    ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s != kConectando && s != QStringLiteral("Bajando"); }));
    // Only 150,000 of the 300,000 bytes arrived, so the completion reply becomes an error instead
    // of "Completa".
    EXPECT_EQ(rig.state(0), QStringLiteral("Error: Archivo incompleto (150000 de 300000 bytes)"));
    EXPECT_TRUE(rig.infos.isEmpty());
    // The error goes through the countdown and retry like any other, and the retry completes the
    // file before the info message comes.
    ASSERT_TRUE(rig.tickUntilEmpty());
    EXPECT_EQ(rig.home.read(QStringLiteral("descargas/corto.mp3")), song);
    EXPECT_EQ(rig.infos, QStringList{QStringLiteral("Descarga de corto.mp3 completa.")});
}

// A peer that takes the REST and then refuses the RETR: the partial file keeps every byte, its torn tail
// included, over several retries, each asking for the same offset; a download not begun creates no file.
TEST(Downloads, ARefusedRetrLeavesThePartialFileAsItWas) {
    TempFolder source;
    const QByteArray song = randomSong(300'000, 12);
    source.write(QStringLiteral("song"), song);
    // With "refuse" and no cuts, every RETR is refused after the REST is taken.
    FlakyServer server(source.file(QStringLiteral("song")), QStringLiteral("terco.mp3"), 0, "refuse");
    ASSERT_NE(server.port, 0);
    DownloadRig rig;
    QDir().mkpath(rig.folder());
    QByteArray partial = song.left(100'000);
    // The last byte is flipped. It lies inside the 2048 bytes that would be refetched, and it must
    // still be there after the failed retries, so the file is never cut back to the offset.
    partial[99'999] = char(~partial[99'999]);
    rig.home.write(QStringLiteral("descargas/terco.mp3"), partial);
    rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("terco.mp3"), song.size(), server.port));
    const auto retryOnce = [&] {
        rig.downloads->tick();
        EXPECT_TRUE(waitForState(rig, 0, [](const QString& s) {
            return s.startsWith(QStringLiteral("Error: "));
        })) << rig.state(0).toStdString();
        EXPECT_EQ(rig.state(0), QStringLiteral("Error: 500 Cannot RETR."));
        for (int i = 0; i < 6; ++i) // Offline(5) … Offline(1), Procesando...
            rig.downloads->tick();
    };
    for (int retry = 0; retry < 3; ++retry) {
        retryOnce();
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/terco.mp3")), partial) << retry;
    }
    // Each of the three retries asks for 100,000 − 2048 = 97,952.
    EXPECT_EQ(server.retrs(), QByteArrayList(3, "RETR 97952"));

    // With the file gone, a refused retry must not leave an empty file behind.
    QFile::remove(rig.local(QStringLiteral("terco.mp3")));
    retryOnce();
    EXPECT_FALSE(QFile::exists(rig.local(QStringLiteral("terco.mp3"))));
}

// A peer that sends the song twice over: reading stops at the song's size, the file holds exactly the song,
// and the entry is an error, never "Completa". The retry resumes from that file.
TEST(Downloads, MoreBytesThanTheSongAreAnErrorAndTheFileKeepsTheSong) {
    TempFolder source;
    const QByteArray song = randomSong(200'000, 13);
    source.write(QStringLiteral("song"), song);
    // In "double" mode the server sends the song twice over.
    FlakyServer server(source.file(QStringLiteral("song")), QStringLiteral("doble.mp3"), 0, "double");
    ASSERT_NE(server.port, 0);
    DownloadRig rig;
    rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("doble.mp3"), song.size(), server.port));
    const QString tooLarge = QStringLiteral("Error: El archivo recibido es mayor que el esperado");
    for (int attempt = 0; attempt < 2; ++attempt) {
        rig.downloads->tick();
        ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) {
            return s.startsWith(QStringLiteral("Error"));
        })) << rig.state(0).toStdString();
        EXPECT_EQ(rig.state(0), tooLarge);
        // Reading stops at the song's size, so the file is exactly the song on both attempts.
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/doble.mp3")), song) << attempt;
        for (int i = 0; i < 6; ++i)
            rig.downloads->tick();
    }
    ASSERT_EQ(rig.starts.size(), 2);
    // Even a file that is already as long as the song is resumed 2048 bytes before its end, at
    // 197,952.
    EXPECT_EQ(rig.starts[1].second, song.size() - 2048);
    EXPECT_TRUE(rig.infos.isEmpty()) << "never complete";
}

// InterfazTCP is only what the service publishes: the transfer goes by the route to the sharer, and PORT
// names the address the control connection has. A sharer on 127.0.0.1 whose data connection leaves from the
// address the PORT names (as a connection to one of this machine's own addresses does) delivers, and so does
// our own file server, with 127.0.0.2 published and with this machine's network address.
TEST(Downloads, AnotherPublishedInterfaceStillDownloads) {
    QByteArrayList published{"127.0.0.2"};
    for (const QByteArray& address : localIPv4Addresses())
        if (!address.startsWith("127.")) {
            published.append(address);
            break;
        }
    for (const QByteArray& interface : published) {
        SCOPED_TRACE(interface.constData());
        TempFolder source;
        const QByteArray song = randomSong(150'000, 14);
        source.write(QStringLiteral("song"), song);
        FlakyServer peer(source.file(QStringLiteral("song")), QStringLiteral("ruta.mp3"), 0, "own-address");
        Sharer sharer({120'000});
        DownloadRig rig;
        rig.config.interfaceAddress = interface;
        rig.config.notifyDone = false;
        rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("ruta.mp3"), song.size(), peer.port));
        rig.downloads->StartDownload(
            DownloadRig::result(Sharer::name(0), sharer.songs[0].size(), sharer.port));
        rig.downloads->tick();
        ASSERT_TRUE(
            waitUntil([&] { return rig.states() == QStringList(2, QStringLiteral("Completa")); }, 20000))
            << rig.states().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/ruta.mp3")), song);
        EXPECT_EQ(rig.home.read(QStringLiteral("descargas/s0.mp3")), sharer.songs[0]);
        EXPECT_EQ(peer.logged("PORT"), QByteArrayList{"PORT 127.0.0.1"});
    }
}

// The sharer's 501 (the file is gone, or the size asked for is no number) ends the entry with that answer:
// no countdown, no second RETR, no file, and the next start of the program keeps it stopped.
TEST(Downloads, A501ReplyStopsTheEntryForGood) {
    Sharer sharer({1000, 2000});
    // The file is removed after the scan, so the sharer still offers it but answers 501.
    ASSERT_TRUE(QFile::remove(sharer.share.root() + QStringLiteral("music/s0.mp3")));
    DownloadRig rig;
    rig.downloads->StartDownload(DownloadRig::result(Sharer::name(0), 1000, sharer.port));
    SearchResult badSize = DownloadRig::result(Sharer::name(1), 2000, sharer.port);
    // "2k" is not a number, which the sharer also answers with 501.
    badSize.bytes = QStringLiteral("2k");
    rig.downloads->StartDownload(badSize);
    rig.downloads->tick();
    const auto stopped = [&] {
        return rig.list.entryCount() == 2 && rig.state(0).startsWith(QStringLiteral("501 ")) &&
               rig.state(1).startsWith(QStringLiteral("501 "));
    };
    ASSERT_TRUE(waitUntil(stopped)) << rig.states().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rig.state(0).startsWith(QStringLiteral("501 Cannot RETR. "))) << rig.state(0).toStdString();
    EXPECT_EQ(rig.state(1), QStringLiteral("501 Cannot RETR. Tamaño de archivo invalido."));
    const QStringList states = rig.states();
    // Ten more ticks change nothing: no countdown and no retry. Exactly two starts were made in
    // total.
    for (int i = 0; i < 10; ++i)
        rig.downloads->tick();
    EXPECT_EQ(rig.states(), states);
    EXPECT_EQ(rig.starts.size(), 2);
    EXPECT_EQ(sharer.uploadsShown, 0);
    EXPECT_FALSE(QFile::exists(rig.local(Sharer::name(0))));

    // Saved and loaded into a fresh rig, the 501 states come back, whereas Bajando and Completa
    // load as empty states, and no tick starts them.
    rig.downloads->SaveDownloadList(rig.home.path());
    DownloadRig restarted;
    restarted.home.write(QStringLiteral("DownLst.dat"), rig.home.read(QStringLiteral("DownLst.dat")));
    restarted.downloads->LoadDownloadList(restarted.home.path());
    EXPECT_EQ(restarted.states(), states);
    for (int i = 0; i < 8; ++i)
        restarted.downloads->tick();
    EXPECT_TRUE(restarted.starts.isEmpty());
    EXPECT_EQ(restarted.states(), states);
}

TEST(Downloads, UnsafeNamesNeverLeaveTheDownloadFolder) {
    Sharer sharer({1000});
    DownloadRig rig;
    rig.home.write(QStringLiteral("x.mp3"), "mine");
    // Names that climb out of the folder, name a subfolder, are a dot name, or exceed 255
    // characters.
    const QString names[] = {QStringLiteral("../x.mp3"), QStringLiteral("a/b.mp3"), QStringLiteral(".."),
                             QStringLiteral("."), QString(256, QLatin1Char('n'))};
    for (const QString& name : names)
        EXPECT_TRUE(rig.downloads->StartDownload(DownloadRig::result(name, 1000, sharer.port)));
    EXPECT_TRUE(rig.questions.isEmpty()) << "no question about a file outside the folder";
    for (int i = 0; i < 8; ++i)
        rig.downloads->tick();
    EXPECT_EQ(rig.states(), QStringList(5, Downloads::unsafeNameState()));
    EXPECT_TRUE(rig.starts.isEmpty());
    EXPECT_EQ(rig.home.read(QStringLiteral("x.mp3")), "mine");
    // The home holds only x.mp3: not even the descargas folder was created.
    EXPECT_EQ(QDir(rig.home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{QStringLiteral("x.mp3")}));

    // A hand-made list file cannot smuggle one in either.
    DownloadRig loaded;
    loaded.home.write(QStringLiteral("DownLst.dat"),
                      "TERVALIS_UNIDATA:DLIST 2.65\r\nID=0,nombre=../evil.mp3,size=1000,ip=127.0.0.1,puerto=" +
                          QByteArray::number(sharer.port) + ",ips=\r\n");
    loaded.downloads->LoadDownloadList(loaded.home.path());
    loaded.downloads->tick();
    EXPECT_EQ(loaded.state(0), Downloads::unsafeNameState());
    EXPECT_TRUE(loaded.starts.isEmpty());
}

TEST(Downloads, StartDownloadAsksAboutAnExistingFile) {
    DownloadRig rig;
    QDir().mkpath(rig.folder());
    rig.home.write(QStringLiteral("descargas/a.mp3"), "old");
    // Nothing listens on port 2121, and this test never ticks.
    const SearchResult a = DownloadRig::result(QStringLiteral("a.mp3"), 100, 2121);

    // Cancel returns false and adds nothing.
    rig.threeWayAnswer = MessageButton::Cancel;
    EXPECT_FALSE(rig.downloads->StartDownload(a));
    EXPECT_EQ(rig.list.entryCount(), 0);

    // "No" deletes the old file before the entry, which gets ID 0, is added.
    rig.threeWayAnswer = MessageButton::No;
    EXPECT_TRUE(rig.downloads->StartDownload(a));
    EXPECT_FALSE(QFile::exists(rig.local(QStringLiteral("a.mp3"))));
    const DownloadEntry e = rig.list.entryAt(0);
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.pctaje, QStringLiteral("0%"));
    EXPECT_EQ(e.titulo, QStringLiteral("Título de a.mp3"));
    EXPECT_EQ(e.size, QStringLiteral("100"));
    EXPECT_EQ(e.puerto, QStringLiteral("2121"));

    // The same name again is refused with an info message, and the list keeps one entry.
    EXPECT_FALSE(rig.downloads->StartDownload(a));
    EXPECT_EQ(rig.infos, QStringList{QStringLiteral("Ya estas bajando el archivo a.mp3.")});
    EXPECT_EQ(rig.list.entryCount(), 1);

    // A folder of that name cannot be deleted: the overwrite fails and ends the loop over the results.
    QDir().mkpath(rig.local(QStringLiteral("b.mp3/inside")));
    try {
        rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("b.mp3"), 100, 2121));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& ex) {
        EXPECT_STREQ(ex.what(), "Imposible sobreescribir el archivo, descarga abortada.");
    }
    EXPECT_EQ(rig.list.entryCount(), 1);
}

TEST(Downloads, DeletingAsksAndTheSummaryShowsTheProgress) {
    DownloadRig rig;
    // The action is off while the list is empty and turns on with the first entry.
    EXPECT_FALSE(rig.list.deleteAction()->isEnabled());
    EXPECT_EQ(rig.list.deleteAction()->text(), QStringLiteral("Eliminar esta descarga"));
    rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("a.mp3"), 100, 2121));
    const int upload = rig.list.addUpload("subida.mp3", 100, "ana");
    EXPECT_TRUE(rig.list.deleteAction()->isEnabled());
    rig.list.setEntryProgress(0, QStringLiteral("42%"));
    // The summary gives the name and the current percentage, separated by CRLF.
    EXPECT_EQ(rig.downloads->summary(0), QStringLiteral("Archivo: a.mp3\r\n% transferido: 42%"));
    EXPECT_EQ(rig.downloads->summary(upload), QString()) << "uploads have no source list";

    QList<int> asked;
    // Triggering the action only emits deleteRequested with the current item's ID; deleteEntry is
    // what asks and removes.
    QObject::connect(&rig.list, &TransferList::deleteRequested, [&](int id) { asked.append(id); });
    rig.list.setCurrentItem(rig.list.topLevelItem(0));
    rig.list.deleteAction()->trigger();
    EXPECT_EQ(asked, QList<int>{0});

    // A "no" to the confirmation keeps the entry.
    rig.yesAnswer = false;
    rig.downloads->deleteEntry(0);
    EXPECT_EQ(rig.questions, QStringList{QStringLiteral("¿En verdad deseas eliminar esta descarga?")});
    EXPECT_EQ(rig.list.entryCount(), 2);
    rig.yesAnswer = true;
    rig.downloads->deleteEntry(upload);
    EXPECT_EQ(rig.list.entryCount(), 2) << "uploads cannot be deleted";
    rig.downloads->deleteEntry(0);
    EXPECT_EQ(rig.list.entryCount(), 1);
    rig.list.removeUpload(upload);
    // With the download deleted and the upload removed, the list is empty and the action turns off
    // again.
    EXPECT_FALSE(rig.list.deleteAction()->isEnabled());
}

TEST(Downloads, TheListFileLoadsIntoAnEmptyListAndSavesWithoutUploads) {
    DownloadRig rig;
    rig.home.write(QStringLiteral("DownLst.dat"),
                   "TERVALIS_UNIDATA:DLIST 2.65\r\nID=0,nombre=a.mp3,pctaje=50%,sizekb=\"3,375KB\",estado=Bajando,"
                   "user=usuario1,ip=10.0.0.5,puerto=21,size=3456000,titulo=\"My Song\",autor=,tipo=,ips=\r\n"
                   "ID=4,nombre=b.mp3,estado=Completa,ips=10.0.0.5\r\n");
    rig.downloads->LoadDownloadList(rig.home.path());
    ASSERT_EQ(rig.list.entryCount(), 2);
    // Loaded entries start with empty states even when the file held "Bajando" or "Completa"; IDs
    // and sources are kept as written.
    EXPECT_EQ(rig.states(), (QStringList{QString(), QString()}));
    EXPECT_EQ(rig.list.entryAt(1).id, 4);
    EXPECT_EQ(rig.list.entryAt(1).ips, QList<QString>{QStringLiteral("10.0.0.5")});
    EXPECT_EQ(rig.list.topLevelItem(0)->text(TransferList::ColTitulo), QStringLiteral("My Song"));
    rig.downloads->LoadDownloadList(rig.home.path());
    EXPECT_EQ(rig.list.entryCount(), 2) << "only an empty list loads";

    rig.list.addUpload("subida.mp3", 100, "ana");
    rig.list.setEntryState(0, QStringLiteral("Bajando"));
    rig.downloads->SaveDownloadList(rig.home.path());
    // Every key is written in fixed order, the missing ones empty, and the current state is saved
    // while the upload is left out.
    EXPECT_EQ(rig.home.read(QStringLiteral("DownLst.dat")),
              "TERVALIS_UNIDATA:DLIST 2.65\r\nID=0,nombre=a.mp3,pctaje=50%,sizekb=\"3,375KB\",estado=Bajando,"
              "user=usuario1,ip=10.0.0.5,puerto=21,size=3456000,titulo=\"My Song\",autor=,tipo=,ips=\r\n"
              "ID=4,nombre=b.mp3,pctaje=,sizekb=,estado=,user=,ip=,puerto=,size=,titulo=,autor=,tipo=,ips=10.0.0.5\r\n");
}

TEST(Downloads, TheReloginComesEvery360TicksAndItsErrorEndsTheTick) {
    DownloadRig rig;
    DownloadEntry failed;
    failed.id = 0;
    failed.nombre = QStringLiteral("a.mp3");
    failed.estado = QStringLiteral("Error: algo");
    rig.list.appendEntry(failed);
    // 359 ticks pass without a relogin; the 360th makes one.
    for (int i = 0; i < 359; ++i)
        rig.downloads->tick();
    EXPECT_EQ(rig.relogins, 0);
    // The state is set back to an error, so a tick that ran to its end would start the countdown;
    // the unchanged state shows the relogin error ended the tick.
    rig.list.setEntryState(0, QStringLiteral("Error: algo"));
    rig.reloginFails = true;
    rig.downloads->tick();
    EXPECT_EQ(rig.relogins, 1);
    EXPECT_EQ(rig.general, QStringList{QStringLiteral("Ha ocurrido un error al comunicarme con el servidor: Contraseña incorrecta.")});
    EXPECT_EQ(rig.state(0), QStringLiteral("Error: algo")) << "the failed relogin ended the tick";
    rig.downloads->tick();
    // The next tick runs normally and starts the countdown.
    EXPECT_EQ(rig.state(0), QStringLiteral("Offline(5)"));
}

TEST(Downloads, ThroughAnFtpProxyTheUserNamesTheMemberAndDataGoesPassive) {
    TempFolder source;
    const QByteArray song = randomSong(100'000, 11);
    source.write(QStringLiteral("song"), song);
    // The script plays the proxy here, with no cuts.
    FlakyServer proxy(source.file(QStringLiteral("song")), QStringLiteral("p.mp3"), 0, "cut");
    DownloadRig rig;
    rig.config.useFtpProxy = true;
    rig.config.ftpProxyHost = QStringLiteral("127.0.0.1");
    rig.config.ftpProxyPort = proxy.port;
    SearchResult onPort21 = DownloadRig::result(QStringLiteral("p.mp3"), song.size(), 21);
    onPort21.ip = QStringLiteral("10.1.2.3");
    rig.downloads->StartDownload(onPort21);
    rig.downloads->tick();
    ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s == QStringLiteral("Completa"); }))
        << rig.state(0).toStdString();
    EXPECT_EQ(rig.home.read(QStringLiteral("descargas/p.mp3")), song);
    // This tick removes the completed entry, so the same name can be started again.
    rig.downloads->tick();
    // A member off port 21 is named with its port.
    QFile::remove(rig.local(QStringLiteral("p.mp3")));
    rig.downloads->StartDownload(DownloadRig::result(QStringLiteral("p.mp3"), song.size(), 2121));
    rig.downloads->tick();
    ASSERT_TRUE(waitForState(rig, 0, [](const QString& s) { return s == QStringLiteral("Completa"); }));
    // A member on port 21 is named user@ip; any other port is added after a colon.
    EXPECT_EQ(proxy.logged("USER"), (QByteArrayList{"USER pepe@10.1.2.3", "USER pepe@127.0.0.1:2121"}));
}
