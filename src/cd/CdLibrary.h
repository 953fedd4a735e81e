#pragma once

// libcdio's process-wide set-up: its log goes quiet (the program reports failures in its own words).
namespace CdLibrary {
void init();
}
