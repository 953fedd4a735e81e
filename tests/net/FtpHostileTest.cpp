// The file server against peers that do not play by the rules: NULs, overlong lines fed in pieces, a
// trickle of bytes that never ends a line, half-closed connections, and 10,000 commands sent in one go by a
// peer that does not read its answers. The server keeps its limits and holds a bounded amount per peer.
#include "net/FtpServer.h"
#include "net/FtpSession.h"
#include "net/NetTestSupport.h"
#include "net/RawControl.h"

#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

const QByteArray kBanner = "220 Trovamesh Dideredodu Daemon";

class FtpHostile : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        FtpServerHooks hooks;
        hooks.authenticate = [](FtpSession&, const QByteArray& u, const QByteArray& p) { return u == "u" && p == "p"; };
        server.setHooks(hooks);
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPort(0);
        server.setBanner(kBanner);
        server.setMaxClients(3);
        ASSERT_TRUE(server.start());
    }

    // A connection past the greeting.
    std::unique_ptr<RawControl> connectPeer() {
        auto peer = std::make_unique<RawControl>();
        EXPECT_TRUE(peer->open(server.port()));
        EXPECT_EQ(peer->line(), kBanner);
        return peer;
    }

    FtpServer server;
};

TEST_F(FtpHostile, NulBytesAndOddLinesAreAnsweredAndTheSessionGoesOn) {
    auto peer = connectPeer();
    const struct {
        QByteArray sent, answer;
    } cases[] = {
        {QByteArray("US\0ER u\r\n", 9), "500 'US': command not understood."},
        {QByteArray("\0\0\0\r\n", 5), "500 '': command not understood."},
        {"\r\n", "500 '': command not understood."},
        {"RETR song.mp3\n", "530 Please login with USER and PASS."},
        {QByteArray("USER u\0x\r\n", 10), QByteArray("331 Password required for u\0x.", 30)},
        {"PASS p\r\n", "530 Login incorrect."}, // the user with the NUL is not "u"
        {"USER u\r\n", "331 Password required for u."},
        {"PASS p\r\n", "230 User u logged in."},
        {QByteArray("TYPE \0\r\n", 8), QByteArray("200 Type set to \0.", 18)},
    };
    for (const auto& c : cases) {
        peer->send(c.sent);
        EXPECT_EQ(peer->line(), c.answer) << c.sent.toHex().toStdString();
    }
    EXPECT_EQ(server.clientCount(), 1);
}

TEST_F(FtpHostile, AnOverlongLineInSmallPiecesIsCutOff) {
    auto peer = connectPeer();
    for (int i = 0; i < 200 && peer->socket().state() == QAbstractSocket::ConnectedState; ++i) {
        peer->send(QByteArray(64, 'a')); // 12,800 bytes in all, never a line end
        waitUntil([] { return false; }, 5);
    }
    EXPECT_TRUE(peer->waitClosed(5000));
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
    for (const auto& s : server.sessions())
        EXPECT_LE(s->bufferedCommandBytes(), 2 * FtpLineSplitter::kMaxLine);
    // The limit is the line, not the peer: a fresh connection is served.
    auto next = connectPeer();
    next->send("USER u\r\n");
    EXPECT_EQ(next->line(), "331 Password required for u.");
}

TEST_F(FtpHostile, ATrickleThatNeverEndsALineIsClosedWhenIdle) {
    server.setIdleTimeout(400);
    auto peer = connectPeer();
    // A whole command in one-byte pieces is still a command.
    for (char c : QByteArray("USER u\r\n")) {
        peer->send(QByteArray(1, c));
        waitUntil([] { return false; }, 20);
    }
    EXPECT_EQ(peer->line(), "331 Password required for u.");
    // Bytes keep coming but no line ends: only whole commands count as activity.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] { peer->send("x"); });
    drip.start(50);
    EXPECT_TRUE(peer->waitClosed(10000));
    drip.stop();
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
}

TEST_F(FtpHostile, HalfClosedConnectionsEndTheirSessions) {
    const QByteArray sends[] = {"", "USER u\r\n", "USER u\r\nPASS p\r\nTYPE I\r\n", "USER u"};
    for (const QByteArray& bytes : sends) {
        auto peer = connectPeer();
        peer->send(bytes);
        ASSERT_EQ(::shutdown(int(peer->socket().socketDescriptor()), SHUT_WR), 0);
        EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }, 5000)) << bytes.constData();
        EXPECT_TRUE(peer->waitClosed(5000));
    }
    // The slots came back: the limit of three is the limit, not three forever.
    std::vector<std::unique_ptr<RawControl>> peers;
    for (int i = 0; i < 3; ++i)
        peers.push_back(connectPeer());
    QTcpSocket fourth;
    fourth.connectToHost(QHostAddress::LocalHost, server.port());
    QByteArray told;
    waitUntil([&] {
        told += fourth.readAll();
        return told.contains('\n') || fourth.state() == QAbstractSocket::UnconnectedState;
    });
    told += fourth.readAll();
    EXPECT_EQ(told, "421 Too many users connected.\r\n");
    EXPECT_EQ(server.clientCount(), 3);
}

TEST_F(FtpHostile, TenThousandCommandsUnreadKeepTheSessionBounded) {
    constexpr int kCommands = 10000;
    constexpr int kWidth = 1000; // each answer echoes the word: about 10 MB of answers in all
    qint64 mostPending = 0, mostBuffered = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        for (const FtpSession* s : server.sessions()) {
            mostPending = std::max(mostPending, s->pendingReplyBytes());
            mostBuffered = std::max(mostBuffered, s->bufferedCommandBytes());
        }
    });
    sample.start(5);
    const ProcessResult r = runWhileServing(
        python(), {QStringLiteral(SONARO_NET_TEST_DIR "/ftp_flood.py"), QStringLiteral("127.0.0.1"),
                   QString::number(server.port()), QString::number(kCommands), QString::number(kWidth),
                   QStringLiteral("1.5")},
        120000);
    sample.stop();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 4) << r.out.constData();
    EXPECT_EQ(lines[0], kBanner);
    EXPECT_EQ(lines[1].toInt(), kCommands);
    EXPECT_EQ(lines[2], "500 '" + QByteArray(kWidth, 'X') + "': command not understood.");
    EXPECT_EQ(lines[3], "221 Goodbye.");
    // One answer over the mark at most, and a read chunk plus a line of commands.
    EXPECT_LE(mostPending, FtpSession::kMaxPendingReplies + kWidth + 64);
    EXPECT_LE(mostBuffered, 64 * 1024);
    EXPECT_GT(mostPending, 0); // the peer did fall behind
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
}

} // namespace
