#pragma once

#include <QString>
#include <QTemporaryDir>

// The disc the rip benchmarks read: ten minutes of music-like sound (a changing chord over noise) as three
// 200-second tracks of a BIN/CUE image, written once per run into a temporary folder.
namespace bench {

constexpr int kTrackSeconds = 200;
constexpr int kTracks = 3;

QTemporaryDir& discFolder();
const QString& discImage();

} // namespace bench
