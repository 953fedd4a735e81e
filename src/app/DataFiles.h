#pragma once

#include <QString>
#include <QStringList>

// The program's data files, in the order the reset switch deletes them.
QStringList dataFileNames();

// Deletes the data files from folder, matching names without regard to case; a missing file is no error.
void resetDataFiles(const QString& folder);
