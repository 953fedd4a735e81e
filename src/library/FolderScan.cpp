/*
 * Lists and tags one folder on a QtConcurrent worker. run gets the sorted song names and posts
 * them, then reads tags and posts them in slices of kSlice together with each slice's first row,
 * and finally posts done. Each post is queued to receiver_'s thread and checks the cancel flag
 * there before calling the sink. The flag lives in a shared_ptr so that queued calls can still
 * read it after the FolderScan is gone. The destructor cancels and then waits, so the worker is
 * finished before the members go away.
 */
#include "library/FolderScan.h"

#include "common/Cp1252.h"
#include "library/SongTags.h"
#include "library/TID3.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

FolderScan::FolderScan(QObject* receiver, const QString& folder, Sink sink)
    : receiver_(receiver), sink_(std::move(sink)), cancelled_(std::make_shared<std::atomic<bool>>(false)) {
    // The worker starts here, after every member is initialised, because run reads sink_ and
    // cancelled_.
    future_ = QtConcurrent::run([this, folder] { run(folder); });
}

FolderScan::~FolderScan() {
    cancel();
    future_.waitForFinished();
}

void FolderScan::cancel() { cancelled_->store(true); }

void FolderScan::post(std::function<void()> call) {
    // Runs on the receiver's thread; a result that arrives after a cancel is dropped there.
    QMetaObject::invokeMethod(
        receiver_,
        [flag = cancelled_, call = std::move(call)] {
            if (!flag->load())
                call();
        },
        Qt::QueuedConnection);
}

void FolderScan::run(const QString& folder) {
    // The flag is polled before each file, so a cancel takes effect after the file being read.
    const std::atomic<bool>& stop = *cancelled_;
    const QStringList names = songNames(folder, &stop);
    if (stop.load())
        return;
    post([this, names] { sink_.names(names); });

    TID3 reader;
    QList<ExplorerTags> slice;
    slice.reserve(kSlice);
    int first = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (stop.load())
            return;
        slice.append(readTags(folder + names[i], reader));
        // A slice is posted when it is full or at the last name. For example, 450 names give
        // slices starting at rows 0, 200 and 400, and the last holds 50 tags.
        if (slice.size() == kSlice || i + 1 == names.size()) {
            post([this, first, slice] { sink_.tags(first, slice); });
            first = i + 1;
            slice.clear();
        }
    }
    // Posted even for a folder without songs, after its empty name list.
    post([this] { sink_.done(); });
}

QStringList FolderScan::songNames(const QString& folder, const std::atomic<bool>* stop) {
    QStringList names;
    // Regular files only (and links to them): a FIFO or a device named like a song would hang the tag read.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        // A cancel while reading the folder gives no names at all.
        if (stop && stop->load())
            return {};
        it.next();
        const QString name = it.fileName();
        if (isExplorerSong(name))
            names.append(name);
    }
    QCollator collator; // the system locale, as the playlists sort
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Each sort key is computed once per name. stable_sort keeps the directory's order for names
    // whose keys compare equal.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.emplace_back(collator.sortKey(names[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& k : keys)
        sorted.append(names[k.second]);
    return sorted;
}

ExplorerTags FolderScan::readTags(const QString& path, TID3& reader) {
    // One open for both tags: the ID3v2 tag is read only when the ID3v1 block has no title.
    const FileTail tail = readFileTail(path, true);
    Id3Fields v1;
    const bool hasId3v1 = parseId3Block(tail.last128, v1);
    // The newer tags are read only when the file opened and its ID3v1 block is missing or has no
    // title. When they exist they supply all three texts, not just the title.
    if (tail.opened && (!hasId3v1 || v1.Titulo.isEmpty()))
        if (const std::optional<SongTags> newer = readNewerTags(path, tail.id3v2))
            return {newer->title, newer->artist, newer->album};
    if (!hasId3v1)
        return {};
    // The raw ID3v1 fields are left in reader. The returned texts are decoded from Cp1252.
    reader.Titulo = v1.Titulo;
    reader.Artista = v1.Artista;
    reader.Album = v1.Album;
    return {fromCp1252(v1.Titulo), fromCp1252(v1.Artista), fromCp1252(v1.Album)};
}
