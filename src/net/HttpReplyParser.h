#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// Reads one HTTP/1.x reply from bytes: status line, headers, then the body up to Content-Length or, without
// one, up to the end of the connection (finish()). Fed bytes only, never a socket, so it can be tested and
// fuzzed with split and hostile input. Headers and body have size limits.
class HttpReplyParser {
public:
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

    enum class State { Head, Body, Done, Bad };

    void feed(QByteArrayView bytes);
    // The peer closed the connection: a body without a length ends here; an unfinished head is bad.
    void finish();

    State state() const { return state_; }
    bool done() const { return state_ == State::Done; }
    bool bad() const { return state_ == State::Bad; }

    int status() const { return status_; }
    const QByteArray& reason() const { return reason_; }
    const QByteArray& statusLine() const { return statusLine_; }
    // The first header of that name (letter case ignored), without surrounding blanks; empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray& body() const { return body_; }

private:
    void parseHead(const QByteArray& head);
    void fail() { state_ = State::Bad; }

    State state_ = State::Head;
    QByteArray buffer_;
    QByteArray statusLine_, reason_, body_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    int status_ = 0;
    qint64 contentLength_ = -1;
};
