#pragma once

#include <QString>
#include <functional>

// Rebuilds SrdFiles.dat from DirsComp.dat in the data folder. The disk work runs on a worker thread while
// the calling thread keeps handling its events, so a window never freezes; status gets "Escaneando " +
// folder as the scan goes, and an empty text at the end, on the calling thread. Without DirsComp.dat
// nothing is written and the answer is -1; otherwise the number of shared files. A write failure throws
// std::runtime_error with a Spanish message, and the old SrdFiles.dat stays. leftOut, when given, gets the
// number of files left out because Windows-1252 cannot write their names.
int ScanSharedFolders(const QString& dataFolder, const std::function<void(const QString&)>& status = {},
                      int* leftOut = nullptr);

// What the status line says after a scan that left files out; empty when it left none.
QString leftOutNote(int leftOut);
