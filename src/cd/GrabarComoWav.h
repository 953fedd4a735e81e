#pragma once

#include <QString>

class PlaylistModel;
class QWidget;
class TfToWav;

// "Grabar como WAV" of a playlist's popup menu (miAsWAVClick): asks where to save the song of row and,
// unless the dialog is cancelled, opens a conversion window that frees itself when it closes. Answers the
// window, or nullptr when nothing was started.
TfToWav* grabarComoWav(QWidget* parent, const PlaylistModel& list, int row);

// The file name proposed for a song: its caption without the extension the file-name rules find in it
// (the text from the last dot on, when no '/' follows it); a '/' left over becomes '-', since the name
// must not lead into another folder.
QString nombrePropuesto(const QString& caption);
