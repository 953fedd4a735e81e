#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A JACK server of the caller's own on the dummy driver (no sound card, no root), under a server name made for
// this process and set as JACK_DEFAULT_SERVER, so that every JACK client of the process finds it. Synchronous,
// with a long client timeout: on a loaded machine a late client delays a cycle instead of losing its MIDI.
class JackDummyServer {
public:
    explicit JackDummyServer(int periodFrames = 1024);
    ~JackDummyServer();

    // Empty once the server answers; otherwise why it does not.
    const QString& error() const { return error_; }
    // What jackd printed so far (its xruns, say).
    QByteArray output() { return process_.readAll(); }

    // Whether a server of JACK_DEFAULT_SERVER's name answers a client now (never starting one).
    static bool answers();

private:
    QProcess process_;
    QString error_;
};
