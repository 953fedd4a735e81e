#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Shared names cross from the file system (UTF-8 bytes) into Windows-1252 text where they enter
// SrdFiles.dat, the service and RETR, and come back the same way. Each path component is converted on its
// own: a component in UTF-8 becomes its Windows-1252 bytes (decomposed accents composed first); one that is not
// UTF-8 was written in a single-byte code page already and keeps its bytes.

// nullopt when a character of the path has no Windows-1252 byte (Japanese, Greek): it cannot be shared.
std::optional<QByteArray> sharedNameOf(QByteArrayView fsPath);

// The file on disk behind a Windows-1252 path of SrdFiles.dat: each component in its UTF-8 form, or as it
// stands where only that form exists on disk, or else the folder's entry that the scan wrote under it.
QByteArray diskPathOf(QByteArrayView sharedPath);
