#pragma once

#include "ShareFixture.h"

#include "net/FtpClient.h"
#include "share/Downloads.h"
#include "share/SearchResult.h"
#include "share/TransferList.h"
#include "support/TempFolder.h"

#include <QStringList>
#include <array>
#include <memory>

// A downloading member "juan" with its transfer list, three workers and the scheduler, ticked by hand; its
// questions are answered as set and every message is kept.
class DownloadRig {
public:
    DownloadRig();

    // A search result for a song of the sharer at 127.0.0.1:port.
    static SearchResult result(const QString& name, qint64 bytes, quint16 port);
    QString folder() const { return home.file(QStringLiteral("descargas/")); }
    QString local(const QString& name) const { return folder() + name; }
    QString state(int index) const { return list.entryAt(index).estado; }
    QStringList states() const;
    // Ticks until the list is empty (every download completed and removed), at most ms.
    bool tickUntilEmpty(int ms = 30000);

    struct Application {
        Application();
    } application; // before the list: widgets need it
    TempFolder home;
    ServiceConfig config;
    TransferList list;
    std::array<std::unique_ptr<FtpClient>, 3> workers;
    QStringList infos, errors, general, questions;
    MessageButton threeWayAnswer = MessageButton::Yes;
    bool yesAnswer = true;
    QList<QPair<int, qint64>> starts; // entry ID, restart offset
    int relogins = 0;
    bool reloginFails = false;
    std::unique_ptr<Downloads> downloads;
};
