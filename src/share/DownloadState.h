#pragma once

#include <QString>

// Download states the scheduler never changes again: the entry waits, as it is, until the user deletes it.
namespace DownloadState {

// The state of an entry whose name is not a plain file name; it never starts.
QString unsafeName();
// An unsafe name, or the sharer's 501 answer to RETR (the file is gone, or its name or size is invalid). Such
// a state is kept in DownLst.dat and comes back at the next start.
bool stopped(const QString& state);

} // namespace DownloadState
