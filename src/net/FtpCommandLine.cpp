#include "net/FtpCommandLine.h"

namespace {

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

FtpCommand parseFtpCommand(QByteArrayView line) {
    FtpCommand command;
    qsizetype i = 0;
    while (i < line.size() && isAsciiAlnum(line[i]))
        ++i;
    command.keyword = line.first(i).toByteArray().toUpper();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    command.parameter = line.sliced(i).toByteArray();
    return command;
}

void FtpLineSplitter::feed(QByteArrayView bytes) {
    if (overflowed_)
        return;
    // Drop the lines already handed out, so a long session does not pile them up.
    if (start_ > 0) {
        pending_.remove(0, start_);
        start_ = 0;
    }
    pending_.append(bytes);
    // Whole lines are measured as they come out; the unfinished one is measured here (its CR allowed).
    const qsizetype tail = pending_.size() - (pending_.lastIndexOf('\n') + 1);
    if (tail > maxLine_ + 1) {
        overflowed_ = true;
        pending_.clear();
    }
}

bool FtpLineSplitter::next(QByteArray& line) {
    if (overflowed_)
        return false;
    const qsizetype end = pending_.indexOf('\n', start_);
    if (end < 0)
        return false;
    qsizetype stop = end;
    if (stop > start_ && pending_[stop - 1] == '\r')
        --stop;
    if (stop - start_ > maxLine_) {
        overflowed_ = true;
        pending_.clear();
        start_ = 0;
        return false;
    }
    line = pending_.mid(start_, stop - start_);
    start_ = end + 1;
    return true;
}
