/*
 * Shows a file-open dialog for one deck and hands the files the user chooses to AgregaCanciones,
 * together with that deck's list. The filter list is built from kFilter, which holds alternating
 * labels and patterns separated by '|'. The folder last chosen in is kept for the whole run of the
 * program and shared by both decks.
 */
#include "library/AddSongsDialog.h"

#include "common/DataFolder.h"
#include "library/AgregaCanciones.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace AddSongsDialog {

const char* const kFilter = "Todos los archivos soportados|*.mp*;*.flac;*.pls;*.m3u|"
                            "Archivos MPEG Audio Layer I,II,III|*.mp*|"
                            "Archivos FLAC (.flac)|*.flac|"
                            "Playlists (.pls, .m3u)|*.pls;*.m3u|"
                            "Archivos WAVE PCM (.wav)|*.wav|"
                            "Todos los archivos|*.*";

namespace {

// The dialog is shared by both decks: it opens where the user last chose files.
QString& lastFolder() {
    static QString folder; // window thread only
    return folder;
}

} // namespace

QString title(int deck) { return QStringLiteral("Agregar cancion(es) a Playlist ") + QString::number(deck); }

QStringList nameFilters() {
    const QStringList parts = QString::fromUtf8(kFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes label and pattern pairs; a label left without patterns is dropped. For example,
    // "Playlists (.pls, .m3u)" and "*.pls;*.m3u" give "Playlists (.pls, .m3u) (*.pls *.m3u)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

void exec(QWidget* parent, PlaylistModel& list, int deck) {
    // Lets the pressed button draw itself released before the dialog comes up.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QFileDialog dialog(parent ? parent->window() : nullptr, title(deck));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = nameFilters();
    dialog.setNameFilters(filters);
    // kFilter always yields at least one entry, so front() exists.
    dialog.selectNameFilter(filters.front());
    dialog.setDirectory(lastFolder().isEmpty() ? homeFolder() : lastFolder());
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (!chosen)
        return;
    // Remembered only when the user accepts, so a cancelled dialog opens in the same folder next
    // time.
    lastFolder() = dialog.directory().absolutePath();
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        AgregaCanciones(list, files, parent);
}

} // namespace AddSongsDialog
