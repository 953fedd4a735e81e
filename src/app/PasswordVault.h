#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

// Keeps the sharing-service password in the desktop keyring (Secret Service), never in sonaro.ini.
// Where no keyring answers, the password lives only as long as the running program.
class PasswordVault : public QObject {
    Q_OBJECT
public:
    explicit PasswordVault(QObject* parent = nullptr);

    // Starts reading the stored password; done is called on the window thread with what was found
    // (empty when nothing is stored or no keyring answers).
    void load(std::function<void(const QByteArray&)> done);
    // Starts storing the password (an empty one deletes it).
    void store(const QByteArray& password);
    // Waits, at most timeoutMs, for the jobs still running (at shutdown, so nothing is lost).
    void waitForPendingJobs(int timeoutMs);

private:
    int pending_ = 0; // window thread only
};
