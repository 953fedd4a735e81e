// Our FTP client and server on loopback: against each other, against pyftpdlib as an independent server,
// and the server's limits against a hand-typed control connection.
#include "net/FtpClient.h"
#include "net/FtpServer.h"
#include "net/FtpSession.h"
#include "net/NetTestSupport.h"
#include "net/RawControl.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Fills the buffer through QRandomGenerator::fillRange in 32-bit words, size / 4 of them, from a
// generator seeded with seed, so a given seed repeats the same words.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A server that lets "u" with "p" in and serves one file as "song.mp3".
struct PlainServer {
    FtpServer server;
    int closedTransfers = 0;

    // Port 0 lets the system pick a free port, which the tests read back through server.port()
    // after start().
    explicit PlainServer(const QByteArray& path) {
        FtpServerHooks hooks;
        hooks.authenticate = [](FtpSession&, const QByteArray& u, const QByteArray& p) { return u == "u" && p == "p"; };
        // Any parameter other than "song.mp3" returns the decision as default-constructed; the
        // refusal test sees that answered with "500 Cannot RETR.".
        hooks.validateDownload = [path](FtpSession&, const QByteArray& parameter) {
            FtpDownloadDecision d;
            if (parameter == "song.mp3") {
                d.kind = FtpDownloadDecision::Kind::Allow;
                d.path = path;
            }
            return d;
        };
        // The tests expect one count per RETR that got a 150, including one whose data connection
        // never opened.
        hooks.dataClosed = [this](FtpSession&) { ++closedTransfers; };
        server.setHooks(hooks);
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPort(0);
        server.setBanner("220 Trovamesh Dideredodu Daemon");
    }
};

// Runs one download and answers the request's error code (-1 when it never ended).
int download(FtpClient& client, qint64 offset = 0) {
    // result stays -1 until requestDone arrives; the single-shot connection ties each call to the
    // one request it starts, so calling download() again on the same client reads only the new
    // request's code.
    int result = -1;
    QObject::connect(&client, &FtpClient::requestDone, &client, [&](FtpClient::Request, int error) { result = error; },
                     Qt::SingleShotConnection);
    client.get(offset);
    // Pumps events for up to 60 seconds; any code, 0 included, ends the wait.
    waitUntil([&] { return result >= 0; }, 60000);
    return result;
}

QByteArray ftpPortArgumentFor(quint16 port) {
    // Encodes a loopback port as the last two PORT/PASV fields, high byte then low byte: port 2121
    // gives 2121 >> 8 = 8 and 2121 & 0xff = 73, so "127,0,0,1,8,73".
    return "127,0,0,1," + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 0xff);
}

class FtpWire : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Each test gets the same seed-7 content, written as source.mp3 in its own temporary
        // folder.
        original = randomBytes(3 * 1024 * 1024 + 123, 7);
        source = folder.write(QStringLiteral("source.mp3"), original);
    }
    void configure(FtpClient& client, quint16 port, const QByteArray& remote, const QByteArray& dir) {
        client.setHostName(QStringLiteral("127.0.0.1"));
        client.setPort(port);
        client.setUserName("u");
        client.setPassword("p");
        client.setRemoteDirectory(dir);
        client.setRemoteFile(remote);
        // Every download lands in copy.mp3 in the test's folder; tests put partial copies there
        // before resuming.
        client.setLocalFile(QFile::encodeName(folder.file(QStringLiteral("copy.mp3"))));
    }

    TempFolder folder;
    QByteArray original;
    QString source;
};

} // namespace

TEST_F(FtpWire, ClientDownloadsWholeAndResumedFromOurServer) {
    PlainServer plain(QFile::encodeName(source));
    ASSERT_TRUE(plain.server.start());
    FtpClient client;
    configure(client, plain.server.port(), "song.mp3", "");
    qint64 lastProgress = 0;
    QObject::connect(&client, &FtpClient::progress, [&](qint64 bytes) { lastProgress = bytes; });

    ASSERT_EQ(download(client), 0) << client.errorText().toStdString();
    EXPECT_TRUE(client.lastReply().startsWith("226"));
    EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), original);
    // After a whole download from offset 0 the last progress value is the full size, 3 * 1024 *
    // 1024 + 123 = 3145851 bytes.
    EXPECT_EQ(lastProgress, original.size());

    // A partial file whose last bytes are wrong: the resume rewrites from the offset on.
    const qint64 offset = 1000000;
    // The partial copy is 1000000 + 2048 = 1002048 bytes; resuming at 1000000 must write over the
    // 2048 'x' bytes and append the rest, and the final comparison shows none of the old tail
    // survives.
    folder.write(QStringLiteral("copy.mp3"), original.left(offset) + QByteArray(2048, 'x'));
    ASSERT_EQ(download(client, offset), 0) << client.errorText().toStdString();
    EXPECT_EQ(client.startOffset(), offset);
    EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), original);
    // One dataClosed per download: the whole one and the resumed one.
    EXPECT_EQ(plain.closedTransfers, 2);
}

TEST_F(FtpWire, ClientReportsRefusalsAndLocksItsFile) {
    PlainServer plain(QFile::encodeName(source));
    ASSERT_TRUE(plain.server.start());
    FtpClient client;
    configure(client, plain.server.port(), "other.mp3", "");
    // "other.mp3" fails validateDownload, and the client hands the server's reply code on as the
    // request's error, with the reply text in lastReply().
    EXPECT_EQ(download(client), 500);
    EXPECT_EQ(client.lastReply(), "500 Cannot RETR.");

    configure(client, plain.server.port(), "song.mp3", "");
    client.setPassword("wrong");
    // Same server, wrong password: the authenticate hook refuses and the 530 reply becomes the
    // error.
    EXPECT_EQ(download(client), 530);

    // A file another worker is writing is not written twice.
    const QByteArray local = QFile::encodeName(folder.file(QStringLiteral("copy.mp3")));
    // flock locks belong to the open file description, so this lock conflicts with a lock the
    // client takes through its own open of the same path, even inside this process; the download
    // then ends with kLocalFile. Closing the descriptor releases the lock.
    const int held = ::open(local.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    client.setPassword("p");
    EXPECT_EQ(download(client), NetCode::kLocalFile);
    ::close(held);

    // Nobody listening: refused.
    FtpClient lonely;
    // freePort() gives a port with no listener, so the connection is refused both through get()
    // and through the synchronous connectAndLogin(), which returns false.
    configure(lonely, freePort(), "song.mp3", "");
    EXPECT_EQ(download(lonely), NetCode::kRefused);
    EXPECT_FALSE(lonely.connectAndLogin());
}

TEST_F(FtpWire, ClientTakesALoginWithoutPassword) {
    // A server that lets the user in at USER (as vsftpd does for anonymous without a password).
    QTcpServer scripted;
    ASSERT_TRUE(scripted.listen(QHostAddress::LocalHost, 0));
    QByteArray heard;
    QObject::connect(&scripted, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = scripted.nextPendingConnection();
        // A multi-line greeting: "220-" continues it and "220 " ends it, so the client has to read
        // both lines before it sends USER.
        s->write("220-Hello\r\n220 there\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [&heard, s] {
            const QByteArray bytes = s->readAll();
            heard += bytes;
            // Any read that starts with USER gets 230 and everything else 221; heard then shows
            // the client sent no PASS after the 230 and closed with QUIT.
            s->write(bytes.startsWith("USER") ? "230 Come in\r\n" : "221 Bye\r\n");
        });
    });
    FtpClient client;
    configure(client, scripted.serverPort(), "x", "");
    EXPECT_TRUE(client.connectAndLogin());
    EXPECT_EQ(heard, "USER u\r\nQUIT\r\n");
}

TEST_F(FtpWire, ClientTimesOutOnASilentServerAndAbortsQuietly) {
    QTcpServer silent; // accepts, never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FtpClient client;
    configure(client, silent.serverPort(), "song.mp3", "");
    // A 300 ms time-out against a server that never sends its greeting: the request ends with
    // kTimedOut and the client is idle again.
    client.setTimeout(300);
    EXPECT_EQ(download(client), NetCode::kTimedOut);
    EXPECT_FALSE(client.busy());

    int ended = 0;
    QObject::connect(&client, &FtpClient::requestDone, [&] { ++ended; });
    client.get();
    // busy() is true as soon as get() returns, before any connection is made.
    EXPECT_TRUE(client.busy());
    client.abort();
    EXPECT_FALSE(client.busy());
    // Pumps events for 600 ms, twice the time-out, so a late requestDone from the aborted request
    // would be counted.
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(ended, 0) << "an aborted request ends without requestDone()";
}

TEST_F(FtpWire, ClientEndsWithA426WhenTheDataConnectionStaysOpen) {
    // A passive-mode server that sends 100 bytes, answers 426 and leaves the data connection open.
    QTcpServer control, data;
    ASSERT_TRUE(control.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(data.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&control, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = control.nextPendingConnection();
        s->write("220 hi\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [&data, s] {
            // Several commands can arrive in one read, so every complete line is answered before
            // returning.
            while (s->canReadLine()) {
                const QByteArray line = s->readLine().trimmed();
                if (line.startsWith("USER"))
                    s->write("230 in\r\n");
                else if (line.startsWith("TYPE"))
                    s->write("200 ok\r\n");
                else if (line == "PASV")
                    s->write("227 Entering Passive Mode (" + ftpPortArgumentFor(data.serverPort()) + ").\r\n");
                else if (line.startsWith("RETR")) {
                    s->write("150 here\r\n");
                    // The data bytes and the 426 go out together 200 ms after the 150 while the
                    // data socket stays open; the client has to end on the 426 instead of waiting
                    // for the data connection to close until its 1000 ms time-out.
                    QTimer::singleShot(200, s, [&data, s] {
                        for (QTcpSocket* d : data.findChildren<QTcpSocket*>())
                            d->write(QByteArray(100, 'a'));
                        s->write("426 Connection closed; transfer aborted.\r\n");
                    });
                } else
                    s->write("500 no\r\n");
            }
        });
    });
    // Each accepted data socket is made a child of data, which is how findChildren in the RETR
    // handler reaches it.
    QObject::connect(&data, &QTcpServer::newConnection, [&] { data.nextPendingConnection()->setParent(&data); });
    FtpClient client;
    configure(client, control.serverPort(), "song.mp3", "");
    client.setPassive(true);
    client.setTimeout(1000);
    EXPECT_EQ(download(client), 426) << "the refusal, not a time-out";
    EXPECT_EQ(client.errorText(), QStringLiteral("426 Connection closed; transfer aborted."));
    // The 100 bytes that did arrive stay in copy.mp3.
    EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), QByteArray(100, 'a'));
}

// A resume that brings no data leaves the partial file as it was, whatever the server answers around it:
// the file is cut at the restart offset only when bytes from there arrive.
TEST_F(FtpWire, ClientCutsAPartialFileOnlyWhenDataComes) {
    const struct {
        QByteArray retrAnswer;
        int result;
    } cases[] = {{"500 Cannot RETR.\r\n", 500},
                 {"150 here\r\n426 Connection closed; transfer aborted.\r\n", 426},
                 {"150 here\r\n226 done\r\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retrAnswer.constData());
        QTcpServer control, data;
        ASSERT_TRUE(control.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(data.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&control, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = control.nextPendingConnection();
            s->write("220 hi\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    if (line.startsWith("USER"))
                        s->write("230 in\r\n");
                    else if (line == "PASV")
                        s->write("227 Entering Passive Mode (" + ftpPortArgumentFor(data.serverPort()) +
                                 ").\r\n");
                    else if (line.startsWith("REST"))
                        s->write("350 ok\r\n");
                    else if (line.startsWith("RETR"))
                        s->write(c.retrAnswer);
                    else
                        s->write("200 ok\r\n");
                }
            });
        });
        QObject::connect(&data, &QTcpServer::newConnection, [&] {
            QTcpSocket* d = data.nextPendingConnection();
            // Only the 226 case closes the data connection at once, a transfer of zero bytes; in
            // the refusal cases the accepted socket is left alone.
            if (c.result == 0)
                d->disconnectFromHost(); // an empty transfer
        });
        const QByteArray partial = original.left(100'000);
        folder.write(QStringLiteral("copy.mp3"), partial);
        FtpClient client;
        configure(client, control.serverPort(), "song.mp3", "");
        client.setPassive(true);
        client.setTimeout(1000);
        // The resume offset is 100000 - 2048 = 97952; in none of the three cases does a byte
        // arrive, so all 100000 bytes of the partial file remain, including the 2048 past the
        // offset.
        EXPECT_EQ(download(client, partial.size() - 2048), c.result) << client.errorText().toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), partial);
    }
}

TEST_F(FtpWire, ClientAgainstPyftpdlibActiveAndPassive) {
    const quint16 port = freePort();
    QProcess server;
    // The server's log goes to a file: a pipe left unread can fill and stall the server in the middle of a session.
    server.setStandardOutputFile(folder.file(QStringLiteral("pyftpdlib.log")));
    server.setStandardErrorFile(folder.file(QStringLiteral("pyftpdlib.log")), QIODevice::Append);
    server.start(python(), {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("-p"), QString::number(port), QStringLiteral("-d"), folder.path(),
                            QStringLiteral("-u"), QStringLiteral("u"), QStringLiteral("-P"), QStringLiteral("p")});
    ASSERT_TRUE(server.waitForStarted());
    // pyftpdlib 1.5.7 forgets a session's active-mode connector once it has connected, and when the session
    // ends it takes the connector's old descriptor out of its poller. A session opened in the meantime may have
    // been given that descriptor and is then never read again. Each session here starts after the server has
    // closed the one before, as a person's next download would.
    const auto serverSettled = [&] {
        // Equal counts of "session opened" and "session closed" in pyftpdlib's log mean no earlier
        // session is still open on the server's side.
        const QByteArray log = folder.read(QStringLiteral("pyftpdlib.log"));
        return log.count("session opened") == log.count("session closed");
    };
    FtpClient client;
    configure(client, port, "source.mp3", "/");
    // Retries for up to 20 seconds until the Python process is listening; each attempt logs in and
    // quits, one opened and closed session in the log.
    ASSERT_TRUE(waitUntil([&] { return client.connectAndLogin(); }, 20000));
    // false first: active mode, where the server connects back to the client, then passive.
    for (bool passive : {false, true}) {
        client.setPassive(passive);
        QFile::remove(folder.file(QStringLiteral("copy.mp3")));
        ASSERT_TRUE(waitUntil(serverSettled));
        ASSERT_EQ(download(client), 0) << client.errorText().toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), original) << "passive " << passive;
        // A 2000000-byte partial copy resumed from 2000000 - 2048 = 1997952, so 2048 bytes are
        // written over and the rest appended.
        folder.write(QStringLiteral("copy.mp3"), original.left(2000000));
        ASSERT_TRUE(waitUntil(serverSettled));
        ASSERT_EQ(download(client, 2000000 - 2048), 0) << client.errorText().toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("copy.mp3")), original) << "passive " << passive;
    }
    server.terminate();
    server.waitForFinished();
}

TEST_F(FtpWire, ServerClosesOverlongLinesAndIdleConnections) {
    PlainServer plain(QFile::encodeName(source));
    // A 300 ms idle limit, so the second connection below is closed well inside its 5000 ms wait.
    plain.server.setIdleTimeout(300);
    ASSERT_TRUE(plain.server.start());

    RawControl longLine;
    ASSERT_TRUE(longLine.open(plain.server.port()));
    EXPECT_EQ(longLine.line(), "220 Trovamesh Dideredodu Daemon");
    // 2000 bytes with no line end: the server closes the connection instead of waiting for the
    // rest of the line.
    longLine.send(QByteArray(2000, 'a'));
    EXPECT_TRUE(longLine.waitClosed(3000));

    RawControl idle;
    ASSERT_TRUE(idle.open(plain.server.port()));
    EXPECT_EQ(idle.line(), "220 Trovamesh Dideredodu Daemon");
    EXPECT_TRUE(idle.waitClosed(5000));
    // The server's own count of connections goes back to zero after both closes.
    EXPECT_TRUE(waitUntil([&] { return plain.server.clientCount() == 0; }));
}

TEST_F(FtpWire, ServerDropsADataConnectionThatMakesNoProgress) {
    // 48 MiB is far more than the socket buffers between the server and a reader that never reads
    // can hold, so the server's writes stop making progress and the 500 ms stall limit fires.
    const QByteArray big = randomBytes(48 * 1024 * 1024, 3);
    const QString bigPath = folder.write(QStringLiteral("big.mp3"), big);
    PlainServer plain(QFile::encodeName(bigPath));
    plain.server.setDataStallTimeout(500);
    ASSERT_TRUE(plain.server.start());

    // The peer's data side accepts and then never reads.
    QTcpServer sink;
    ASSERT_TRUE(sink.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* stuck = nullptr;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        stuck = sink.nextPendingConnection();
        // A one-byte read buffer keeps Qt from draining the socket into memory, so the kernel
        // buffers fill and stay full.
        stuck->setReadBufferSize(1);
    });
    RawControl control;
    ASSERT_TRUE(control.open(plain.server.port()));
    control.line();
    // The whole session goes out in one write and the replies are then read one by one, in order;
    // PORT sends the server to sink in active mode.
    control.send("USER u\r\nPASS p\r\nPORT " + ftpPortArgumentFor(sink.serverPort()) + "\r\nRETR song.mp3\r\n");
    EXPECT_EQ(control.line(), "331 Password required for u.");
    EXPECT_EQ(control.line(), "230 User u logged in.");
    EXPECT_EQ(control.line(), "200 Port command successful.");
    EXPECT_EQ(control.line(), "150 Opening data connection for song.mp3.");
    // Up to 20 s for the stall to be noticed and the transfer ended with 426.
    EXPECT_EQ(control.line(20000), "426 Connection closed; transfer aborted.");
    EXPECT_EQ(plain.closedTransfers, 1);
}

TEST_F(FtpWire, PortGoesNowhereButBackToThePeer) {
    PlainServer plain(QFile::encodeName(source));
    ASSERT_TRUE(plain.server.start());
    // A listener on another loopback address stands for a third machine.
    QTcpServer third;
    ASSERT_TRUE(third.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    int knocks = 0;
    QObject::connect(&third, &QTcpServer::newConnection, [&] { ++knocks; });

    RawControl control;
    ASSERT_TRUE(control.open(plain.server.port()));
    control.line();
    const QByteArray thirdPort = "127,0,0,2," + QByteArray::number(third.serverPort() >> 8) + ',' +
                                 QByteArray::number(third.serverPort() & 0xff);
    control.send("USER u\r\nPASS p\r\n");
    control.line();
    control.line();
    for (const QByteArray& argument : {thirdPort, QByteArray("127,0,0,1,0,25"), QByteArray("127,0,0,1,3,255"),
                                       QByteArray("nonsense")}) {
        control.send("PORT " + argument + "\r\n");
        EXPECT_EQ(control.line(), "500 Illegal PORT command.") << argument.constData();
    }
    control.send("RETR song.mp3\r\n");
    // No PORT was accepted, so RETR gets 425 without any connection attempt.
    EXPECT_EQ(control.line(), "425 Use PORT first.");
    // Back to the peer, but nobody listens there.
    control.send("PORT " + ftpPortArgumentFor(freePort()) + "\r\nRETR song.mp3\r\n");
    EXPECT_EQ(control.line(), "200 Port command successful.");
    EXPECT_EQ(control.line(), "150 Opening data connection for song.mp3.");
    // The 150 comes before the connect attempt and the 425 after it fails at the peer's free port;
    // the failed attempt still counts as one dataClosed.
    EXPECT_EQ(control.line(), "425 Can't open data connection.");
    EXPECT_EQ(plain.closedTransfers, 1);
    waitUntil([] { return false; }, 300);
    // After 300 ms of events, no connection has reached the listener on 127.0.0.2.
    EXPECT_EQ(knocks, 0);
}
