/*
 * Turns the transfer list into DownLst.dat text and back again. line builds one comma-text record
 * of name=value items, and text puts the header first, then one record for each download, each
 * ending in CR LF. parse reverses this: it checks the header, reads every non-blank line, then
 * gives a new ID, in a second pass, to each entry whose own ID was bad or taken. save and load
 * wrap text and parse around whole-file writes and reads.
 */
#include "share/DownloadListFile.h"

#include "common/AtomicFile.h"
#include "common/CommaText.h"
#include "common/Cp1252.h"
#include "share/DownloadState.h"

#include <set>

namespace {

// Field names are ASCII literals and only the value is converted to Windows-1252, so parse finds
// each key by the same bytes.
QByteArray item(const char* name, const QString& value) { return QByteArray(name) + '=' + toCp1252(value); }

QString valueText(const QList<QByteArray>& items, const char* name) { return fromCp1252(CommaText::value(items, name)); }

// Splits on LF and drops one trailing CR from each line, so a file with CR LF and one with LF
// alone parse the same. The final CR LF leaves an empty last element, which parse skips as blank.
QList<QByteArray> lines(const QByteArray& contents) {
    QList<QByteArray> result = contents.split('\n');
    for (QByteArray& l : result)
        if (l.endsWith('\r'))
            l.chop(1);
    return result;
}

} // namespace

QByteArray DownloadListFile::line(const DownloadEntry& e) {
    QList<QByteArray> sources;
    for (const QString& source : e.ips)
        sources.append(toCp1252(source));
    // The sources are joined into one comma text of their own, which becomes the single value of
    // ips. parse splits that value a second time.
    return CommaText::join({item("ID", QString::number(e.id)), item("nombre", e.nombre), item("pctaje", e.pctaje),
                            item("sizekb", e.sizekb), item("estado", e.estado), item("user", e.user),
                            item("ip", e.ip), item("puerto", e.puerto), item("size", e.size),
                            item("titulo", e.titulo), item("autor", e.autor), item("tipo", e.tipo),
                            "ips=" + CommaText::join(sources)});
}

QByteArray DownloadListFile::text(const QList<DownloadEntry>& entries) {
    QByteArray out = QByteArray(kHeader) + "\r\n";
    for (const DownloadEntry& e : entries)
        if (!e.isUpload())
            out += line(e) + "\r\n";
    return out;
}

QList<DownloadEntry> DownloadListFile::parse(const QByteArray& contents) {
    const QList<QByteArray> all = lines(contents);
    QList<DownloadEntry> entries;
    // A missing or different header, another version number included, gives an empty list.
    if (all.isEmpty() || all.first() != kHeader)
        return entries;
    // taken collects the IDs already held. needId records, in file order, the position in entries
    // of each entry that must get a new ID.
    std::set<int> taken;
    QList<qsizetype> needId;
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all[i].trimmed().isEmpty())
            continue;
        const QList<QByteArray> items = CommaText::split(all[i]);
        DownloadEntry e;
        bool ok = false;
        e.id = CommaText::value(items, "ID").toInt(&ok);
        // An ID is rejected when it is not an integer, lies outside 0–65535, or repeats an earlier
        // line. With two lines holding ID=3, the first keeps 3 and the second is queued. insert
        // runs only after the first three tests pass, so a bad ID is never marked taken.
        if (!ok || e.id < 0 || e.id > 65535 || !taken.insert(e.id).second)
            needId.append(entries.size());
        e.nombre = valueText(items, "nombre");
        e.pctaje = valueText(items, "pctaje");
        e.sizekb = valueText(items, "sizekb");
        // Every entry waits for a worker again, except one that can never start.
        if (const QString state = valueText(items, "estado"); DownloadState::stopped(state))
            e.estado = state;
        e.user = valueText(items, "user");
        e.ip = valueText(items, "ip");
        e.puerto = valueText(items, "puerto");
        e.size = valueText(items, "size");
        e.titulo = valueText(items, "titulo");
        e.autor = valueText(items, "autor");
        e.tipo = valueText(items, "tipo");
        const QByteArray sources = CommaText::value(items, "ips");
        // An absent or empty ips value leaves the source list empty.
        if (!sources.isEmpty())
            for (const QByteArray& source : CommaText::split(sources))
                e.ips.append(fromCp1252(source));
        entries.append(e);
    }
    // In file order, each entry without an ID of its own takes the smallest free one. What is handed out only
    // grows, so one pass over the taken IDs serves them all, however many entries need one.
    int next = 0;
    for (qsizetype index : needId) {
        // With taken {0,1,3} and two entries waiting, the first gets 2. The second skips 3 and
        // gets 4.
        while (next <= 65535 && taken.count(next) != 0)
            ++next;
        if (next > 65535) {
            entries[index].id = -1; // no ID is free: the same answer a new download gets
            continue;
        }
        entries[index].id = next;
        taken.insert(next);
    }
    return entries;
}

void DownloadListFile::save(const QString& path, const QList<DownloadEntry>& entries) {
    writeFileAtomically(path, text(entries));
}

QList<DownloadEntry> DownloadListFile::load(const QString& path) {
    const FileContents file = readWholeFile(path);
    // A read failure and a wrong header both give an empty list, so a run without the file starts
    // with nothing loaded.
    return file.ok ? parse(file.bytes) : QList<DownloadEntry>();
}
