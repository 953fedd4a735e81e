// DownLst.dat as the first press of the service button reads it: whatever the file holds, every entry comes
// back with an ID of its own, and what is read writes out and reads back the same.
#include "FuzzSupport.h"
#include "share/DownloadListFile.h"

#include <QSet>

namespace {
bool same(const DownloadEntry& a, const DownloadEntry& b) {
    return a.id == b.id && a.nombre == b.nombre && a.pctaje == b.pctaje && a.sizekb == b.sizekb && a.user == b.user &&
           a.ip == b.ip && a.puerto == b.puerto && a.size == b.size && a.titulo == b.titulo && a.autor == b.autor &&
           a.tipo == b.tipo && a.ips == b.ips;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<DownloadEntry> entries = DownloadListFile::parse(fuzz::bytes(data, size));
    QSet<int> ids;
    for (const DownloadEntry& e : entries) {
        if (e.id < 0 || e.id > 65535 || ids.contains(e.id))
            __builtin_trap(); // two rows with one ID, or one outside the list's range
        ids.insert(e.id);
    }
    const QList<DownloadEntry> again = DownloadListFile::parse(DownloadListFile::text(entries));
    if (again.size() != entries.size())
        __builtin_trap();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!same(entries[i], again[i]))
            __builtin_trap();
    return 0;
}
