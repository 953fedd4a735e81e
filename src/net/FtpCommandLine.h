#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One command of an FTP control connection: the keyword is the run of letters and digits at the start of the
// line, in upper case; the parameter is the rest after the blanks that follow it.
struct FtpCommand {
    QByteArray keyword;
    QByteArray parameter;
};

FtpCommand parseFtpCommand(QByteArrayView line);

// Cuts the bytes of a control connection into lines (ended by LF, a CR before it dropped). Knows nothing of
// sockets, so it can be fed split, merged and hostile input alike. A line longer than the limit marks the
// stream as overflowed and nothing more comes out of it.
class FtpLineSplitter {
public:
    static constexpr qsizetype kMaxLine = 1024;

    explicit FtpLineSplitter(qsizetype maxLine = kMaxLine) : maxLine_(maxLine) {}

    void feed(QByteArrayView bytes);
    // The next whole line, without its end; false when none is complete yet (or after an overflow).
    bool next(QByteArray& line);
    bool overflowed() const { return overflowed_; }
    // Bytes fed and not yet handed out as lines.
    qsizetype bufferedBytes() const { return pending_.size() - start_; }

private:
    QByteArray pending_;
    qsizetype start_ = 0;
    qsizetype maxLine_;
    bool overflowed_ = false;
};
