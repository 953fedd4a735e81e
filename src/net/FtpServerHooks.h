#pragma once

#include "net/FtpCommandLine.h"

#include <QByteArray>
#include <functional>

class FtpSession;

// What the owner of the server decides about a RETR.
struct FtpDownloadDecision {
    enum class Kind { Refuse, Allow, Fail };
    Kind kind = Kind::Refuse;
    QByteArray path;      // Allow: the local file to send (file-system bytes)
    QByteArray errorText; // Fail: why the lookup failed
};

// The per-client events of the file server. Each runs on the server's thread; any may be left empty.
struct FtpServerHooks {
    // USER and PASS given: true lets the peer in. A refusal may send its own line first (sendRaw).
    std::function<bool(FtpSession&, const QByteArray& user, const QByteArray& password)> authenticate;
    // Sees every command first; true means it answered (answer is sent) and the server does nothing more.
    std::function<bool(FtpSession&, const FtpCommand&, QByteArray& answer)> commandFilter;
    // RETR with its parameter as the peer sent it; refused when empty.
    std::function<FtpDownloadDecision(FtpSession&, const QByteArray& parameter)> validateDownload;
    // Bytes of the file sent so far (its offset included) and the file's size.
    std::function<void(FtpSession&, qint64 sent, qint64 size)> dataSent;
    // The data connection of an allowed download closed, completed or broken.
    std::function<void(FtpSession&)> dataClosed;
};
