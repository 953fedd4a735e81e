#pragma once

#include <string>

typedef struct _CdIo CdIo_t;

// Opens a disc image (.cue, .toc, .nrg) with libcdio; null when it cannot be read. A cdrdao .toc may name its
// data files relative to its own folder, which libcdio would look for in the folder the program runs in.
CdIo_t* openCdImage(const std::string& path);
