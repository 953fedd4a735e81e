/*
 * Subclasses QFileDialog so that accept() can normalize and vet the chosen name before the dialog
 * closes; callers read the result with destino().
 */
#include "cd/WavSaveDialog.h"

#include "cd/TfToWav.h"
#include "common/MessageBoxes.h"

#include <QFileInfo>

namespace {

const QString kExtension = QStringLiteral(".wav");

} // namespace

WavSaveDialog::WavSaveDialog(const QString& origen, const QString& carpeta, const QString& nombre, QWidget* parent)
    : QFileDialog(parent), origen_(origen) {
    // Our own dialog, so that the checks in accept() run before it closes.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(QStringLiteral("Guardar como WAV"));
    setNameFilter(QStringLiteral("Archivo WAV (*.wav)"));
    setDefaultSuffix(QStringLiteral("wav"));
    setDirectory(carpeta);
    selectFile(nombre);
}

QString WavSaveDialog::destino() const {
    const QStringList files = selectedFiles();
    // Empty when nothing is selected.
    return files.isEmpty() ? QString() : files.front();
}

void WavSaveDialog::accept() {
    QString chosen = destino();
    if (chosen.isEmpty() || QFileInfo(chosen).isDir()) {
        QFileDialog::accept(); // opens the folder
        return;
    }
    // The extension is added before the checks, so they test the name that will really be written;
    // selectFile makes the base accept() and destino() use it too.
    if (!chosen.endsWith(kExtension, Qt::CaseInsensitive)) {
        chosen += kExtension;
        selectFile(chosen);
    }
    if (QFileInfo(chosen) == QFileInfo(origen_)) {
        showWarning(this, QStringLiteral("No se puede grabar una canción sobre sí misma:\r\n") + chosen);
        // Returning without calling the base accept() keeps the dialog open for another choice.
        return;
    }
    if (TfToWav::escribiendo(chosen)) {
        showWarning(this, QStringLiteral("Ese archivo se está grabando en otra ventana:\r\n") + chosen);
        return;
    }
    QFileDialog::accept(); // asks before replacing an existing file
}
