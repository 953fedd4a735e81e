// The byte-fed protocol parsers: FTP command lines, FTP replies, HTTP replies and the PORT argument.
#include "net/FtpCommandLine.h"
#include "net/FtpPortArgument.h"
#include "net/FtpReplyParser.h"
#include "net/HttpReplyParser.h"

#include <gtest/gtest.h>

// The keyword is the leading letters and digits, upper-cased, and whitespace after it is skipped.
// Worked through: "RETR  a b.mp3;123" loses both spaces, "x9y-z" stops at '-' and keeps "-z"
// whole, and a leading space or a non-ASCII byte gives an empty keyword with the whole line as
// parameter.
TEST(FtpCommand, KeywordIsTheLeadingRunOfLettersAndDigitsInUpperCase) {
    struct Case {
        const char* line;
        const char* keyword;
        const char* parameter;
    } cases[] = {
        {"USER pepe", "USER", "pepe"},
        {"cwd Monton", "CWD", "Monton"},
        {"RETR  a b.mp3;123", "RETR", "a b.mp3;123"},
        {"QUIT", "QUIT", ""},
        {"TYPE\tI", "TYPE", "I"},
        {"x9y-z", "X9Y", "-z"},
        {"", "", ""},
        {" USER a", "", "USER a"},
        {"\xff\x01 junk", "", "\xff\x01 junk"},
    };
    for (const Case& c : cases) {
        const FtpCommand command = parseFtpCommand(c.line);
        EXPECT_EQ(command.keyword, QByteArray(c.keyword)) << c.line;
        EXPECT_EQ(command.parameter, QByteArray(c.parameter)) << c.line;
    }
}

// Lines can be split across feeds: next answers false until a line end has arrived. Both CR LF and
// a bare LF end a line. The empty line between two CR LF pairs comes out as an empty line rather
// than being skipped.
TEST(FtpLineSplitter, SplitMergedAndBareLineEnds) {
    FtpLineSplitter lines;
    QByteArray line;
    lines.feed("US");
    EXPECT_FALSE(lines.next(line));
    lines.feed("ER a\r\nPASS b\nTY");
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "USER a");
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "PASS b");
    EXPECT_FALSE(lines.next(line));
    lines.feed("PE I\r\n\r\n");
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "TYPE I");
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(lines.overflowed());
}

// A line of exactly kMaxLine bytes plus its end is accepted, but one byte more overflows even when
// its end follows. The complete line fed before it is still delivered. The last block feeds 2000
// bytes with no line end, so the test relies on kMaxLine being below 2000.
TEST(FtpLineSplitter, ALineLongerThanTheLimitOverflowsWhetherEndedOrNot) {
    const QByteArray atLimit(FtpLineSplitter::kMaxLine, 'a');
    {
        FtpLineSplitter lines;
        lines.feed(atLimit + "\r\n");
        QByteArray line;
        EXPECT_TRUE(lines.next(line));
        EXPECT_FALSE(lines.overflowed());
    }
    {
        FtpLineSplitter lines;
        lines.feed("ok\r\n" + atLimit + "b\r\n");
        QByteArray line;
        EXPECT_TRUE(lines.next(line));
        EXPECT_FALSE(lines.next(line));
        EXPECT_TRUE(lines.overflowed());
    }
    {
        FtpLineSplitter lines; // no line end ever comes
        for (int i = 0; i < 10; ++i)
            lines.feed(QByteArray(200, 'x'));
        EXPECT_TRUE(lines.overflowed());
    }
}

// A multi-line reply opens with "230-" and closes only at a line starting "230 ". The indented
// "230" inside it does not close it. The reply text keeps its inner CR LFs but not the final one.
// The trailing "33" waits in the parser until "1 Password..." completes it into code 331.
TEST(FtpReplyParser, SingleAndMultiLineReplies) {
    FtpReplyParser parser;
    parser.feed("220 Trovamesh Dideredodu Daemon\r\n230-Welcome\r\n  230 is not the end\r\n230 done\r\n33");
    FtpReply reply;
    ASSERT_TRUE(parser.next(reply));
    EXPECT_EQ(reply.code, 220);
    EXPECT_EQ(reply.text, "220 Trovamesh Dideredodu Daemon");
    ASSERT_TRUE(parser.next(reply));
    EXPECT_EQ(reply.code, 230);
    EXPECT_EQ(reply.text, "230-Welcome\r\n  230 is not the end\r\n230 done");
    EXPECT_FALSE(parser.next(reply));
    parser.feed("1 Password required for u.\r\n");
    ASSERT_TRUE(parser.next(reply));
    EXPECT_EQ(reply.code, 331);
    EXPECT_FALSE(parser.bad());
}

// "hello" has no code, "22x" has a non-digit in the code and "220xok" has neither space nor dash
// after the code; each makes the parser bad. A run of kMaxLine + 10 bytes with no line end is bad
// as soon as it is fed, before any next.
TEST(FtpReplyParser, GarbageIsBad) {
    for (const char* bytes : {"hello\r\n", "22x ok\r\n", "220xok\r\n"}) {
        FtpReplyParser parser;
        parser.feed(bytes);
        FtpReply reply;
        EXPECT_FALSE(parser.next(reply)) << bytes;
        EXPECT_TRUE(parser.bad()) << bytes;
    }
    FtpReplyParser endless;
    endless.feed(QByteArray(FtpReplyParser::kMaxLine + 10, '2'));
    EXPECT_TRUE(endless.bad());
}

// Fed one byte at a time, the body stops at Content-Length: 8 bytes give "Login OK", and
// "trailing" is ignored. Header names match without regard to case. Without Content-Length the
// body runs until the connection ends, so the parser is done only after finish.
TEST(HttpReplyParser, BodyByLengthOrByClose) {
    {
        HttpReplyParser p;
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nX: y\r\n\r\nLogin OKtrailing";
        for (char c : reply) // one byte at a time
            p.feed(QByteArrayView(&c, 1));
        ASSERT_TRUE(p.done());
        EXPECT_EQ(p.status(), 200);
        EXPECT_EQ(p.reason(), "OK");
        EXPECT_EQ(p.body(), "Login OK");
        EXPECT_EQ(p.header("x"), "y");
    }
    {
        HttpReplyParser p;
        p.feed("HTTP/1.0 302 Found\r\nLocation: /otro\r\n\r\nabc");
        EXPECT_FALSE(p.done());
        p.feed("def");
        p.finish();
        ASSERT_TRUE(p.done());
        EXPECT_EQ(p.status(), 302);
        EXPECT_EQ(p.header("LOCATION"), "/otro");
        EXPECT_EQ(p.body(), "abcdef");
    }
}

// Each case is fed whole and then finished: a non-digit status, a status line that is not HTTP, a
// negative length, and a body shorter than its stated length once finish marks the end. A head
// longer than kMaxHead is bad as soon as it is fed.
TEST(HttpReplyParser, BrokenRepliesAreBad) {
    const char* broken[] = {"HTTP/1.0 2x0 OK\r\n\r\n", "SMTP ready\r\n\r\n", "HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\n",
                            "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort"};
    for (const char* bytes : broken) {
        HttpReplyParser p;
        p.feed(bytes);
        p.finish();
        EXPECT_TRUE(p.bad()) << bytes;
    }
    HttpReplyParser huge;
    huge.feed("HTTP/1.0 200 OK\r\n" + QByteArray(HttpReplyParser::kMaxHead + 1, 'h'));
    EXPECT_TRUE(huge.bad());
}

// Four address numbers, then the port as high and low bytes: 4 * 256 + 1 = 1025, and
// ftpPortArgument rebuilds the same text. Too few or too many fields, a number over 255, letters,
// an empty field and a sign are each refused.
TEST(FtpPortArgument, ParsesSixNumbersAndRefusesTheRest) {
    QHostAddress host;
    quint16 port = 0;
    ASSERT_TRUE(parseFtpPortArgument("127,0,0,1,4,1", host, port));
    EXPECT_EQ(host, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(port, 1025);
    EXPECT_EQ(ftpPortArgument(host, port), "127,0,0,1,4,1");
    for (const char* bad : {"127,0,0,1,4", "127,0,0,1,4,1,1", "256,0,0,1,4,1", "a,0,0,1,4,1", "127,0,0,1,,1", "-1,0,0,1,4,1"})
        EXPECT_FALSE(parseFtpPortArgument(bad, host, port)) << bad;
}

// A PORT target is allowed only at the control peer's own address, also when the peer is seen as
// IPv4-mapped IPv6, and only at ports 1024 and above.
TEST(FtpPortArgument, DataGoesOnlyBackToThePeerAndNeverBelow1024) {
    const QHostAddress peer(QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(ftpPortTargetAllowed(peer, 1024, peer));
    EXPECT_TRUE(ftpPortTargetAllowed(peer, 65535, QHostAddress(QStringLiteral("::ffff:192.168.1.20"))));
    EXPECT_FALSE(ftpPortTargetAllowed(peer, 1023, peer));
    EXPECT_FALSE(ftpPortTargetAllowed(peer, 25, peer));
    EXPECT_FALSE(ftpPortTargetAllowed(QHostAddress(QStringLiteral("10.0.0.1")), 2000, peer));
}
