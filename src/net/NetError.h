#pragma once

#include <QAbstractSocket>
#include <QString>
#include <stdexcept>

// Failures of the network clients: a number and a Spanish text. The numbers for socket troubles are the
// familiar Winsock ones, so a code in a message means the same thing it always did to the members.
namespace NetCode {
constexpr int kBadReply = 1;           // the peer spoke something that is not its protocol
constexpr int kLocalFile = 2;          // the local file could not be opened, locked or written
constexpr int kAborted = 3;            // the request was aborted
constexpr int kTooManyRedirects = 4;   // more than five redirections
constexpr int kTooLarge = 5;           // the server sent more than the file's size
constexpr int kTimedOut = 10060;
constexpr int kRefused = 10061;
constexpr int kClosed = 10054;
constexpr int kSocket = 10050;
constexpr int kHostNotFound = 11001;
} // namespace NetCode

struct NetFailure {
    int code = 0;
    QString text;
};

// The code and text of a socket error.
NetFailure socketFailure(QAbstractSocket::SocketError error);

// The HTTP layer's exception: a numeric code (a socket code above, or an HTTP status of 400 or more) and a text.
class HttpError : public std::runtime_error {
public:
    HttpError(int code, const QString& text) : std::runtime_error(text.toStdString()), code_(code), text_(text) {}
    int code() const { return code_; }
    const QString& text() const { return text_; }

private:
    int code_;
    QString text_;
};
