/*
 * Saves the settings store by writing each group and calling the optional playlist writers in a
 * fixed order, then writing the file. Any std::exception on the way is turned into raiseError with
 * saveFailureMessage's text.
 */
#include "app/SaveSettings.h"

#include "app/SonaroSettings.h"
#include "common/ErrorDJ.h"
#include "common/TArchivoIni.h"

QString saveFailureMessage(const QString& cause) {
    return QStringLiteral("Error al grabar la configuración:\r\n\r\n") + cause +
           QStringLiteral("\r\n\r\nPosibles causas:\r\n"
                          "-> El folder donde reside Sonaro ha sido renombrado, eliminado, movido\r\n"
                          "-> No hay espacio suficiente en disco.\r\n"
                          "-> Error interno (bug).\r\n"
                          "-> El clima es malo.");
}

void saveSettings(TArchivoIni& ini, const SonaroSettings& settings, const PlaylistWriters& playlists,
                  const QString& iniPath) {
    try {
        settings.writeGeneral(ini);
        // The playlist writers are optional; an empty std::function is skipped.
        if (playlists.deck1)
            playlists.deck1();
        settings.writeDeck(ini, 1);
        if (playlists.deck2)
            playlists.deck2();
        settings.writeDeck(ini, 2);
        settings.writePanels(ini);
        // The file is written last, so an earlier failure never reaches the disk.
        ini.SaveToFile(iniPath, true);
    } catch (const std::exception& e) {
        raiseError(saveFailureMessage(exceptionText(e)));
    }
}
