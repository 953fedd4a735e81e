#pragma once

#include "app/TfMain.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"

#include <memory>

// A main window's start for tests: its data folder, one sound output, an engine that only records, and a
// desktop that opens nothing.
inline StartupOptions quietStartup(const TempFolder& dir) {
    StartupOptions o;
    o.dataFolder = dir.path();
    o.outputDeviceCount = [] { return 1; };
    o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
    o.openUrl = [](const QUrl&) { return true; };
    return o;
}
