#pragma once

#include "midi/MidiMapping.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class DJSlider;
class MidiControls;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TfMain;

// "Configuración": the options window. Not modal, a tool window on top of the main window, centred on the
// screen; the main window keeps only one. Most controls take effect at once; the text fields are taken when
// it closes, and closing always writes the whole settings file.
class TfConf : public QWidget {
    Q_OBJECT
public:
    // Pages of lbOps: 0 "General", 1 "CD Audio", 2 "Players", 3 "Trovamesh", 4 "MIDI".
    explicit TfConf(TfMain& main);
    ~TfConf() override;

    void showPage(int page);
    // A new account made meanwhile: its name and password show in the fields, as stored, not as typed.
    void showAccount(const QByteArray& nick, const QByteArray& password);
    int currentPage() const;

    // Adds a labelled edit to the Trovamesh page: filled from get now, handed to set when the window closes.
    void addTrovameshEdit(const QString& objectName, const QString& label, std::function<QString()> get,
                          std::function<void(const QString&)> set, int maxLength = 0);

    // Where the folder buttons and "Obtener de IE" get their answers (the picker and the desktop's proxy).
    std::function<bool(QWidget*, QString&)> pickFolder;
    std::function<QString()> proxySource;
    // How the program's priority is changed (ChangeProcessPriority).
    std::function<bool(int index, QString& name)> changePriority;

    void bCerrarClick();
    void Button1Click();
    void sbDirRipClick();
    void sbDirDownClick();
    // The MIDI page: the selected control waits for the next control moved on the hardware; or loses its binding.
    void bAprenderClick();
    void bBorrarClick();

Q_SIGNALS:
    // "¡Haz click aquí!" in "¿Nuevo usuario?".
    void newUserRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Opening, in the order the controls are set.
    void FormCreate();
    void FormClose();
    QWidget* buildGeneralPage();
    QWidget* buildCdAudioPage();
    QWidget* buildPlayersPage();
    QWidget* buildTrovameshPage();
    QWidget* buildMidiPage();
    void openGeneralPage();
    void openCdAudioPage();
    void openPlayersPage();
    void openTrovameshPage();
    void openMidiPage();
    void showMidiBinding(int row);
    void learnt(int row, const MidiMessage& message);
    void applyMidiMapping();
    void applyTrovameshFields();

    void cbFocoClick();
    void sRChange();
    void sClaseChange();
    void sLapsoChange();
    void sCalidadChange();
    void cbOutChange(int deck);
    void sPriChange(int deck);
    void cbFormato1Change(int deck);
    void cbNormalizarClick();
    void sNivelChange();
    void sbDirsCompClick();
    void cbProxyClick();

    TfMain& main_;
    bool closed_ = false;
    QListWidget* lbOps_;
    QStackedWidget* pages_;
    QPushButton* bCerrar_;

    QCheckBox *cbHints_, *cbAutoSave_, *cbBHint_, *cbPosExacta_, *cbFDrag_, *cbFoco_;
    DJSlider *sR_, *sG_, *sB_, *sClase_, *sLapso_;
    QLabel *lR_, *lG_, *lB_, *lClase_, *lLapso_;

    QPushButton* sbDirRip_;
    DJSlider* sCalidad_;
    QLabel* lCalidad_;
    QComboBox* cbFormatoRip_;
    QSpinBox* eDesplazamiento_;
    QCheckBox* cbRipSeguro_;

    QComboBox* cbOut_[2];
    DJSlider* sPri_[2];
    QLabel* lPri_[2];
    QComboBox* cbFormato_[2];
    QCheckBox* cbNormalizar_;
    QLabel* lNivel_;
    DJSlider* sNivel_;

    QLineEdit *eUsuario_, *ePass_;
    QLabel* lNuevo_;
    QPushButton *sbDirsComp_, *sbDirDown_;
    QCheckBox *cbAvisame_, *cbProxy_;
    QGroupBox* gbProxy_;
    QLineEdit *eHostFTP_, *ePuertoFTP_, *eHostHTTP_, *ePuertoHTTP_;
    QPushButton* Button1_;
    QGroupBox* gbTCP_;
    QComboBox* cbTCP_;
    QLineEdit* ePuertoServidor_;
    QFormLayout* extraEdits_;
    struct ExtraEdit {
        QLineEdit* edit;
        std::function<void(const QString&)> set;
    };
    std::vector<ExtraEdit> extras_;

    QLabel *lMidiPuertos_, *lMidiMapa_, *lMidiAviso_;
    QListWidget* lbMidiPuertos_;
    QTableWidget* tvMidi_;
    QPushButton *bAprender_, *bBorrar_;
    QCheckBox* cbMidiJack_;
    QPointer<MidiControls> midi_; // the main window's, which may go first when the program ends
    MidiMapping midiMapping_; // the mapping as edited here; written when the window closes
    bool midiChanged_ = false;
};
