#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One server reply: its three-digit code and its lines joined by CR LF (a multi-line reply whole).
struct FtpReply {
    int code = 0;
    QByteArray text;
};

// Cuts a server's control bytes into replies, multi-line ones ("123-" … "123 ") included. Fed bytes only,
// never a socket. A line longer than the limit, or a line that is not a reply, makes the stream bad.
class FtpReplyParser {
public:
    static constexpr qsizetype kMaxLine = 4096;

    void feed(QByteArrayView bytes);
    bool next(FtpReply& reply);
    bool bad() const { return bad_; }

private:
    bool takeLine(QByteArray& line);

    QByteArray pending_;
    QByteArray partial_; // lines of an unfinished multi-line reply
    int partialCode_ = 0;
    bool bad_ = false;
};
