#pragma once

#include <QStringList>
#include <memory>

class Downloads;
class THiloTM;
class TransferTable;
class TrovameshClient;

// sonaro-share search TEXT: posts the search and prints one result per line.
int searchCommand(const QStringList& args);
// sonaro-share get TEXT [--first] [--tick-ms N]: searches and downloads every result (or the first) into
// DirDescargas; exit 0 when all are complete.
int getCommand(const QStringList& args);

// Prints the transfer table's changes: uploads as they start and end, downloads as their state moves.
void logTransfers(TransferTable& table);
// The scheduler of sonaro-share online: DownLst.dat loaded into the table, ticks of the service timer, the
// relogin every 30 minutes, on the service's three workers.
std::unique_ptr<Downloads> attachDownloads(THiloTM& service, TrovameshClient& client, TransferTable& table);
