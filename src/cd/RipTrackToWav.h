#pragma once

#include "cd/CdDrives.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class ScratchFill;

// Results of reading one track into the scratch file.
namespace RipResult {
constexpr int kOk = 0;           // all frames read
constexpr int kCannotOpen = 1;   // "No se pudo abrir la unidad."
constexpr int kCannotClose = 3;  // "No se pudo liberar la unidad."
constexpr int kNoMemory = 4;     // "No hay memoria suficiente."
constexpr int kCannotCreate = 6; // "No se pudo crear el archivo."
constexpr int kEndOfDisc = 7;    // a read failed on the list's last row; the header must follow the file

// The message of a result; empty for those that show none.
QString message(int result);
} // namespace RipResult

// What a track's reading reports and obeys. Called on the reading thread.
struct RipTrackControl {
    const std::atomic<bool>* stop = nullptr;        // tested at each progress point
    std::function<void(const QString&)> progress;   // "12.5 %", only when the text changes
    ScratchFill* fill = nullptr;                    // told how far the file is written, for a following encoder
    int unreadable = 0; // answered: frames that could not be read (silence in the file, or missing at its end)
};

// RipTrackToWav: reads length frames from start, jitter-corrected, into a fresh WAV file at scratch (44-byte
// header, then the frames as they come). Progress after the 21st frame and every 20 frames after that, where
// the stop flag is also tested. A failed frame read is written as silence, except on the list's last row,
// where it ends the reading with kEndOfDisc. Either way the frames not read are counted in control.unreadable.
int RipTrackToWav(const CdDriveInfo& drive, const QString& scratch, std::int32_t start, std::int32_t length,
                  bool isLastRow, RipTrackControl& control);

// Rewrites the header of a WAV file from its size (RIFF size = size − 8, data = size − 44); false on failure.
bool rewriteWavHeader(const QString& path);
