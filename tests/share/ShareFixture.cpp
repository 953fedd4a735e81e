/*
 * Builds test data: deterministic pseudo-random song bytes, folders of shared songs listed in
 * DirsComp.dat, and a fixture that wires a THiloTM file server to its own fields. userName,
 * firstPort and answer are read through callbacks each time they are needed, so a test can set
 * them after construction. Every question the server asks is recorded in questions.
 */
#include "ShareFixture.h"

#include "common/AtomicFile.h"
#include "net/NetTestSupport.h"
#include "share/ScanSharedFolders.h"
#include "share/SharedFolders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

// The same size and seed always give the same bytes: each byte is the low 8 bits of one 32-bit
// draw.
QByteArray randomSong(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = char(gen.generate() & 0xff);
    return bytes;
}

QList<QByteArray> shareTrovadorSongs(const QString& folder, const QString& data, int count) {
    QDir().mkpath(folder);
    QList<QByteArray> songs;
    for (int i = 0; i < count; ++i) {
        // Sizes differ by one byte per song: 1,500,000, 1,500,001 and 1,500,002 for count 3, with
        // seeds 1, 2 and 3.
        songs.append(randomSong(1'500'000 + i, quint32(i + 1)));
        QFile f(folder + QStringLiteral("trovador %1.mp3").arg(i));
        // An empty list on any failed write lets callers catch the failure by checking its size.
        if (!f.open(QIODevice::WriteOnly) || f.write(songs.last()) != songs.last().size())
            return {};
    }
    writeDirsComp(dirsCompPath(data), {QFile::encodeName(folder)});
    return songs;
}

ShareFixture::ShareFixture() {
    ensureApplication();
    QDir().mkpath(data());
    list = std::make_unique<TransferList>();
    THiloTM::Setup setup;
    setup.dataFolder = data();
    setup.userName = [this] { return userName; };
    setup.firstPort = [this] { return firstPort; };
    setup.uploads = list.get();
    // Records each question and answers with the current value of answer.
    setup.confirm = [this](const QString& q) {
        questions.append(q);
        return answer;
    };
    service = std::make_unique<THiloTM>(setup);
    service->server().setListenAddress(QHostAddress::LocalHost); // tests stay on loopback
}

QByteArray ShareFixture::addSong(const QString& relative, qsizetype size, quint32 seed) {
    const QString path = root() + relative;
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray bytes = randomSong(size, seed);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return bytes;
}

int ShareFixture::shareAndScan(const QStringList& folders) {
    QByteArrayList paths;
    for (const QString& f : folders)
        paths.append(QFile::encodeName(root() + f));
    writeDirsComp(dirsCompPath(data()), paths);
    // Returns whatever ScanSharedFolders returns for the data folder.
    return ScanSharedFolders(data());
}

quint16 ShareFixture::startServer() { return service->StartServer(); }
