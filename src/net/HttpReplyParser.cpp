/*
 * Parses an HTTP reply incrementally as a state machine. In Head it collects bytes up to the blank
 * line, in Body it appends up to Content-Length or kMaxBody, and in Done or Bad it ignores further
 * bytes.
 */
#include "net/HttpReplyParser.h"

void HttpReplyParser::feed(QByteArrayView bytes) {
    if (state_ == State::Head) {
        buffer_.append(bytes);
        // Whichever comes first ends the head, CR LF CR LF or a bare LF LF. For "HTTP/1.0 200
        // OK\n\nabc" the bare one is at 15, skip is 2, and abc goes on as body.
        qsizetype end = buffer_.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        const qsizetype bare = buffer_.indexOf("\n\n");
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            skip = 2;
        }
        // A head that grows past kMaxHead without reaching its end makes the reply bad.
        if (end < 0) {
            if (buffer_.size() > kMaxHead)
                fail();
            return;
        }
        if (end > kMaxHead) {
            fail();
            return;
        }
        parseHead(buffer_.left(end));
        if (state_ == State::Bad)
            return;
        const QByteArray rest = buffer_.mid(end + skip);
        buffer_.clear();
        state_ = State::Body;
        // A Content-Length of 0 ends the reply at once; otherwise any bytes already received after
        // the head are fed back in as body.
        if (contentLength_ == 0) {
            state_ = State::Done;
            return;
        }
        if (!rest.isEmpty())
            feed(rest);
        return;
    }
    if (state_ != State::Body)
        return;
    qsizetype take = bytes.size();
    // Bytes beyond Content-Length are dropped. Without a length, the body grows until the close or
    // until it passes kMaxBody.
    if (contentLength_ >= 0)
        take = std::min<qint64>(take, contentLength_ - body_.size());
    if (body_.size() + take > kMaxBody) {
        fail();
        return;
    }
    body_.append(bytes.first(take));
    if (contentLength_ >= 0 && body_.size() == contentLength_)
        state_ = State::Done;
}

void HttpReplyParser::finish() {
    if (state_ == State::Body && contentLength_ < 0)
        state_ = State::Done;
    else if (state_ != State::Done)
        fail();
}

QByteArray HttpReplyParser::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

void HttpReplyParser::parseHead(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    statusLine_ = lines.value(0);
    // "HTTP/1.x NNN reason"
    if (!statusLine_.startsWith("HTTP/") || statusLine_.size() < 12 || statusLine_[8] != ' ') {
        fail();
        return;
    }
    bool ok = false;
    status_ = statusLine_.mid(9, 3).toInt(&ok);
    if (!ok || status_ < 100 || status_ > 999 || (statusLine_.size() > 12 && statusLine_[12] != ' ')) {
        fail();
        return;
    }
    reason_ = statusLine_.mid(13);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped; repeated names are all kept.
        if (colon <= 0)
            continue;
        headers_.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const QByteArray length = header("Content-Length");
    if (!length.isEmpty()) {
        contentLength_ = length.toLongLong(&ok);
        // A Content-Length that is not a number, is negative or is above kMaxBody makes the reply
        // bad.
        if (!ok || contentLength_ < 0 || contentLength_ > kMaxBody)
            fail();
    }
}
