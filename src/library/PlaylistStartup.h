#pragma once

#include <QString>

class PlaylistModel;

// What became of a deck's playlist file at start-up.
struct PlaylistLoadResult {
    bool unreadable = false; // the file exists but could not be read; the list starts empty
    QString keptAs;          // where the unreadable file now lies; empty when it could not be moved
};

// Loads PList1.dat / PList2.dat into the list. A file that exists but cannot be read is moved aside
// (keptAsidePath) before anything can be saved over it; when even that fails, the list refuses to save over
// it. Never throws and shows nothing: the caller tells the user (unreadablePlaylistWarning).
PlaylistLoadResult loadPlaylistAtStartup(PlaylistModel& list, const QString& path);

// A free name beside path for the unreadable file: "PList1.dat.ilegible", else with a time stamp
// ("PList1.dat.ilegible-20240131-235959"), else with a counter after that.
QString keptAsidePath(const QString& path);

// The warning that names where the unreadable file was kept.
QString unreadablePlaylistWarning(const QString& path, const PlaylistLoadResult& result);
