/*
 * Splits control-connection bytes into lines and assembles them into replies. A line whose code is
 * followed by a blank, or by nothing, is a whole reply. A code followed by '-' opens a multi-line
 * reply that lasts until a line repeats that code with a blank. Once bad_ is set, no more input is
 * taken and no reply comes out.
 */
#include "net/FtpReplyParser.h"

namespace {

// The code of a line that starts with three digits, or 0.
int leadingCode(const QByteArray& line) {
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

} // namespace

void FtpReplyParser::feed(QByteArrayView bytes) {
    if (bad_)
        return;
    pending_.append(bytes);
    // Only the unfinished tail after the last LF is measured here: 4097 bytes without an LF make
    // the stream bad.
    if (pending_.size() - (pending_.lastIndexOf('\n') + 1) > kMaxLine)
        bad_ = true;
}

bool FtpReplyParser::takeLine(QByteArray& line) {
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0)
        return false;
    qsizetype stop = end;
    // A CR is dropped only directly before the LF.
    if (stop > 0 && pending_[stop - 1] == '\r')
        --stop;
    line = pending_.left(stop);
    pending_.remove(0, end + 1);
    return true;
}

bool FtpReplyParser::next(FtpReply& reply) {
    QByteArray line;
    while (!bad_ && takeLine(line)) {
        const int code = leadingCode(line);
        // "220 Ready" and "220" end a reply; "220-Welcome" does not.
        const bool last = code != 0 && (line.size() == 3 || line[3] == ' ');
        if (partialCode_ == 0) {
            if (code == 0) {
                bad_ = true;
                return false;
            }
            if (last) {
                reply = {code, line};
                return true;
            }
            // A line such as "220x" is neither form, so the stream becomes bad.
            if (line.size() > 3 && line[3] != '-') {
                bad_ = true;
                return false;
            }
            partialCode_ = code;
            partial_ = line;
            continue;
        }
        // Inside a multi-line reply every line belongs to it until the one that repeats the code with a blank.
        partial_ += "\r\n" + line;
        if (last && code == partialCode_) {
            reply = {partialCode_, partial_};
            partial_.clear();
            partialCode_ = 0;
            return true;
        }
        // A multi-line reply that never closes is capped at 16 × 4096 bytes.
        if (partial_.size() > 16 * kMaxLine) {
            bad_ = true;
            return false;
        }
    }
    return false;
}
