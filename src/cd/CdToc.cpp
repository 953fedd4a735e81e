/*
 * Turns a table of contents into track-list rows, keeping only audio tracks with a positive
 * length, and captions each row.
 */
#include "cd/CdToc.h"

std::vector<CdRow> audioRows(const CdToc& toc) {
    std::vector<CdRow> rows;
    for (const CdToc::Track& t : toc.tracks) {
        if (t.data || t.end <= t.start)
            continue;
        rows.push_back(CdRow{t.number, t.start, t.end - t.start, t.title});
    }
    return rows;
}

QString rowCaption(const CdRow& row) {
    return row.title.isEmpty() ? QStringLiteral("Pista %1").arg(row.track) : row.title;
}
