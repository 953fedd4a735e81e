#pragma once

#include <aubio/aubio.h>

// aubio, opened the first time a song's tempo is wanted rather than when the program starts: it brings a
// hundred and more libraries with it (its FFmpeg readers among them), and loading them cost every start of
// every program about 30 ms, a save as WAV included, though only the tempo analysis uses it.
struct AubioLibrary {
    decltype(&new_aubio_pvoc) newPvoc = nullptr;
    decltype(&del_aubio_pvoc) delPvoc = nullptr;
    decltype(&aubio_pvoc_do) pvocDo = nullptr;
    decltype(&new_aubio_specdesc) newSpecdesc = nullptr;
    decltype(&del_aubio_specdesc) delSpecdesc = nullptr;
    decltype(&aubio_specdesc_do) specdescDo = nullptr;
    decltype(&new_fvec) newFvec = nullptr;
    decltype(&del_fvec) delFvec = nullptr;
    decltype(&new_cvec) newCvec = nullptr;
    decltype(&del_cvec) delCvec = nullptr;

    // The library, loaded once for the whole process; null when it cannot be loaded (said once on standard
    // error), and songs then get no tempo.
    static const AubioLibrary* get();
};
