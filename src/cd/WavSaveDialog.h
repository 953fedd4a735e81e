#pragma once

#include <QFileDialog>

// The save dialog of "Grabar como WAV": filter "Archivo WAV (*.wav)", title "Guardar como WAV", default
// extension "wav", and the song's name proposed. The chosen file always ends in ".wav" (a proposed name
// with dots of its own would otherwise get no extension). The song itself, and a file another conversion
// window is writing, are refused as destination: writing them would destroy what is being read or written.
class WavSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    // Opens in carpeta with nombre in the file-name box.
    WavSaveDialog(const QString& origen, const QString& carpeta, const QString& nombre, QWidget* parent = nullptr);

    // The file chosen, once accepted.
    QString destino() const;

    void accept() override;

private:
    QString origen_;
};
