/*
 * Names the program's data files and deletes them from a folder.
 */
#include "app/DataFiles.h"

#include <QDir>
#include <QFile>

QStringList dataFileNames() {
    return {QStringLiteral("Sonaro.ini"),  QStringLiteral("PList1.dat"),   QStringLiteral("PList2.dat"),
            QStringLiteral("VirtIDs.dat"), QStringLiteral("DirsComp.dat"), QStringLiteral("SrdFiles.dat"),
            QStringLiteral("Swap.dat"),    QStringLiteral("DownLst.dat")};
}

void resetDataFiles(const QString& folder) {
    const QDir dir(folder);
    // The folder is listed once, with hidden and system entries, and names are compared in any
    // case. So "SONARO.INI" is removed too, as is every entry that differs only in case.
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : dataFileNames())
        for (const QString& candidate : present)
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(candidate));
}
