#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

// Keeps the sharing-service password in the desktop keyring (Secret Service). Each job tells whether the
// keyring answered, so that a desktop without one can keep the password in sonaro.ini instead.
class PasswordVault : public QObject {
    Q_OBJECT
public:
    explicit PasswordVault(QObject* parent = nullptr);

    // Starts reading the stored password; done is called on the window thread with what was found (empty
    // when nothing is stored or no keyring answers) and whether a keyring answered at all.
    void load(std::function<void(const QByteArray& password, bool keyringAnswered)> done);
    // Starts storing the password (an empty one deletes it); done learns whether the keyring took it.
    void store(const QByteArray& password, std::function<void(bool stored)> done = {});
    // Waits, at most timeoutMs, for the jobs still running (at shutdown, so nothing is lost).
    void waitForPendingJobs(int timeoutMs);

private:
    int pending_ = 0; // window thread only
};
