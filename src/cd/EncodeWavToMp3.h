#pragma once

#include <QString>
#include <atomic>
#include <functional>

class ScratchFill;

// Rip quality CalidadRip (0-13) as the constant bit rate of the MP3 files, in kbit/s.
int bitRateForQuality(int calidad);

// What an encoding reports and obeys. Called on the encoding thread.
struct EncodeControl {
    const std::atomic<bool>* stop = nullptr;      // tested at each progress point
    std::function<void(const QString&)> progress; // "12.5 %", only when the text changes
    ScratchFill* fill = nullptr;                  // follow a file that is still being written
};

enum class EncodeEnd {
    Done,        // the whole file was encoded
    Stopped,     // a stop request: a properly finished, shorter MP3
    NoInput,     // the WAV file cannot be opened ("Error al abrir wav"), or its reading failed before any data
    NoOutput,    // the MP3 file cannot be created ("Error al crear mp3")
    InitFailed,  // the encoder refused its settings; the MP3 file stays empty
};

// EncodeWavToMp3: the audio of a 44.1 kHz 16-bit stereo WAV file (the data after its 44-byte header) into
// an MPEG-1 Layer III file at the constant bit rate of calidad: stereo, quality 2, copyright and original bits
// set, no CRC, no VBR and no Xing/Info frame. Progress after the 11th chunk and every 10 chunks after that,
// where the stop flag is also tested. Read, encode and write failures are raised as std::runtime_error with
// the program's messages, after the encoder and both files are closed. The MP3 is written under
// unfinishedPath(mp3) and moved over mp3 only when finished (or stopped), so a failure or a crash leaves the
// old mp3, if any, and never a cut-short one.
EncodeEnd EncodeWavToMp3(const QString& wav, const QString& mp3, int calidad, EncodeControl& control);
