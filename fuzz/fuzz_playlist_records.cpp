// The 516-byte records of PList1.dat, PList2.dat and VirtIDs.dat.
#include "FuzzSupport.h"
#include "library/PlaylistRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QList<PlaylistRecord> records = parseRecords(input);
    // What was read writes back to records that read the same.
    const QList<PlaylistRecord> again = parseRecords(recordsToBytes(records));
    if (again.size() != records.size())
        __builtin_trap();
    for (qsizetype i = 0; i < records.size(); ++i)
        if (again[i].path != records[i].path || again[i].title != records[i].title || again[i].segs != records[i].segs)
            __builtin_trap();
    (void)readRecordFile(fuzz::writeScratch(QStringLiteral("PList1.dat"), input));
    return 0;
}
