/*
 * Asks where to save a playlist entry as a WAV file, proposing its caption without its extension,
 * then opens a TfToWav window that converts the entry to the chosen file; the chosen folder is
 * offered for the next save in the same run.
 */
#include "cd/GrabarComoWav.h"

#include "cd/TfToWav.h"
#include "cd/WavSaveDialog.h"
#include "library/PlaylistModel.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString ultimaCarpeta; // the folder of the last WAV saved in this run; window thread only

} // namespace

QString nombrePropuesto(const QString& caption) {
    const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = caption.lastIndexOf(QLatin1Char('/'));
    // A dot counts as an extension only after the last slash: "x.flac" becomes "x", while "a.b/c"
    // keeps its whole name.
    QString nombre = dot >= 0 && dot > slash ? caption.left(dot) : caption;
    // Slashes become dashes, so the proposed name is a single file name.
    nombre.replace(QLatin1Char('/'), QLatin1Char('-'));
    return nombre;
}

TfToWav* grabarComoWav(QWidget* parent, const PlaylistModel& list, int row) {
    if (row < 0 || row >= list.count())
        return nullptr;
    const QString origen = list.filePath(row);
    QWidget* owner = parent != nullptr ? parent->window() : nullptr;
    WavSaveDialog dialog(origen, ultimaCarpeta.isEmpty() ? QDir::homePath() : ultimaCarpeta,
                         nombrePropuesto(list.item(row).caption), owner);
    // A cancelled dialog or an empty destination returns nullptr and leaves the remembered folder
    // unchanged.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.destino().isEmpty();
    if (!chosen)
        return nullptr;
    const QString destino = dialog.destino();
    ultimaCarpeta = QFileInfo(destino).absolutePath();
    auto* window = new TfToWav(origen, destino, owner);
    window->show();
    return window;
}
