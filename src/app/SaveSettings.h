#pragma once

#include <QString>
#include <functional>

class TArchivoIni;
struct SonaroSettings;

// The save routine: writes every key group in order, rewrites both playlists between them, then sorts the
// store and writes sonaro.ini. Any failure stops it (sonaro.ini keeps its previous content when the failure
// comes before the final write) and is raised again with the message that lists the likely causes.
struct PlaylistWriters {
    std::function<void()> deck1; // rewrites PList1.dat
    std::function<void()> deck2; // rewrites PList2.dat
};

void saveSettings(TArchivoIni& ini, const SonaroSettings& settings, const PlaylistWriters& playlists,
                  const QString& iniPath);

// "Error al grabar la configuración: …" around the cause.
QString saveFailureMessage(const QString& cause);
