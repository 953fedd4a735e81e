#pragma once

#include "SharedFileLine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <random>

// Made-up songs for the benchmark: titles and artists from a vocabulary of pronounceable words, so that
// three letters match many files and ten letters few.
class BenchData {
public:
    explicit BenchData(unsigned seed = 7);

    QString word();
    SharedFile file();
    QList<SharedFile> files(int count);
    // The same files as an upload body's text (BEL fields, CR LF lines).
    static QByteArray uploadText(const QList<SharedFile>& files);
    // A search text of the given length cut from a made-up title.
    QString searchText(int length);

private:
    std::mt19937 random_;
    QStringList words_;
};
