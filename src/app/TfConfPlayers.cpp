// The options window's "Players" page: each deck's output device, decoder priority and playlist format, and
// the levelling of songs to one loudness.
#include "app/ProcessPriority.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "common/ErrorReporter.h"
#include "decks/Decks.h"
#include "decks/TDJPlayer.h"
#include "engine/EngineControl.h"
#include "widgets/DJSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Device names are cut to 32 characters for display only; the combo index still follows the device
// order used for the output number.
constexpr int kDeviceNameLength = 32;

// Indexed by the priority slider's value in sPriChange, so its five entries must match the
// slider's range of 0 to 4.
const char* const kPriorityNames[] = {"Mínima", "Baja", "Normal", "Alta", "Máxima"};
// The position of each name is the Formato value stored per deck and passed to applyFormat and
// titleFormat; reordering changes what saved values mean.
const char* const kFormatNames[] = {"Álbum",  "Artista", "Artista - Titulo", "Artista - Titulo - Álbum",
                                    "Nombre de archivo", "Titulo", "Titulo - Álbum"};

} // namespace

// Two identical groups are built, index 0 for deck 1 and index 1 for deck 2. Each handler receives
// the 1-based deck number and subtracts one to reach its widgets.
QWidget* TfConf::buildPlayersPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Players"));
    auto* layout = new QVBoxLayout(page);
    auto* note = new QLabel(QStringLiteral("El cambio del dispositivo de salida NO REQUIERE reinicar Sonaro, debe ser "
                                           "instantaneo; en algunas configuraciones esto no sucede y se debe "
                                           "reiniciar Sonaro."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    for (int i = 0; i < 2; ++i) {
        const int deck = i + 1;
        auto* group = new QGroupBox(QStringLiteral("Player %1").arg(deck), page);
        auto* g = new QVBoxLayout(group);
        g->addWidget(new QLabel(QStringLiteral("Dispositivo de salida de audio:"), group));
        cbOut_[i] = new QComboBox(group);
        cbOut_[i]->setObjectName(QStringLiteral("cbOut%1").arg(deck));
        cbOut_[i]->setAccessibleName(QStringLiteral("Dispositivo de salida del Player %1").arg(deck));
        g->addWidget(cbOut_[i]);
        lPri_[i] = new QLabel(group);
        lPri_[i]->setObjectName(QStringLiteral("lPri%1").arg(deck));
        g->addWidget(lPri_[i]);
        sPri_[i] = new DJSlider(Qt::Horizontal, group);
        sPri_[i]->setObjectName(QStringLiteral("sPri%1").arg(deck));
        sPri_[i]->setAccessibleName(QStringLiteral("Prioridad del Player %1").arg(deck));
        // The range 0 to 4 selects one of the kPriorityNames entries.
        sPri_[i]->setRange(0, 4);
        sPri_[i]->setPageStep(1);
        g->addWidget(sPri_[i]);
        g->addWidget(new QLabel(QStringLiteral("Formato del Playlist:"), group));
        cbFormato_[i] = new QComboBox(group);
        cbFormato_[i]->setObjectName(QStringLiteral("cbFormato%1").arg(deck));
        cbFormato_[i]->setAccessibleName(QStringLiteral("Formato del Playlist %1").arg(deck));
        for (const char* name : kFormatNames)
            cbFormato_[i]->addItem(QString::fromUtf8(name));
        g->addWidget(cbFormato_[i]);
        layout->addWidget(group);

        // activated fires only on a user choice, so the setCurrentIndex in openPlayersPage does
        // not switch a deck's output.
        connect(cbOut_[i], &QComboBox::activated, this, guardedSlot([this, deck] { cbOutChange(deck); }));
        // valueChanged also fires on setValue, which is why openPlayersPage blocks it while
        // loading.
        connect(sPri_[i], &DJSlider::valueChanged, this, guardedSlot([this, deck] { sPriChange(deck); }));
        connect(cbFormato_[i], &QComboBox::activated, this, guardedSlot([this, deck] { cbFormato1Change(deck); }));
    }
    cbNormalizar_ = new QCheckBox(QStringLiteral("Igualar volumen de las canciones"), page);
    cbNormalizar_->setObjectName(QStringLiteral("cbNormalizar"));
    layout->addWidget(cbNormalizar_);
    lNivel_ = new QLabel(page);
    lNivel_->setObjectName(QStringLiteral("lNivel"));
    layout->addWidget(lNivel_);
    sNivel_ = new DJSlider(Qt::Horizontal, page);
    sNivel_->setObjectName(QStringLiteral("sNivel"));
    sNivel_->setAccessibleName(QStringLiteral("Nivel objetivo"));
    // Target loudness from -30 to -6 LUFS in steps of 1.
    sNivel_->setRange(-30, -6);
    sNivel_->setPageStep(1);
    layout->addWidget(sNivel_);
    connect(cbNormalizar_, &QCheckBox::clicked, this, guardedSlot([this] { cbNormalizarClick(); }));
    connect(sNivel_, &DJSlider::valueChanged, this, guardedSlot([this] { sNivelChange(); }));
    layout->addStretch();
    return page;
}

void TfConf::openPlayersPage() {
    QStringList names;
    for (const QString& name : main_.outputDeviceNames())
        names << name.left(kDeviceNameLength);
    for (int i = 0; i < 2; ++i) {
        cbOut_[i]->addItems(names);
        cbOut_[i]->setCurrentIndex(main_.settings().Device[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < 2; ++i) {
        // Blocked so loading the value does not run sPriChange once per deck. The two sPriChange
        // calls afterwards then set both labels and reapply each deck's priority.
        const QSignalBlocker quiet(sPri_[i]);
        sPri_[i]->setValue(main_.deck(i + 1).xp->priority());
    }
    sPriChange(1);
    sPriChange(2);
    for (int i = 0; i < 2; ++i)
        cbFormato_[i]->setCurrentIndex(main_.deck(i + 1).Formato);
    cbNormalizar_->setChecked(main_.settings().Normalizar);
    {
        // Blocked so opening the page neither writes NivelObjetivo back nor calls
        // levellingChanged; the label is set just below instead.
        const QSignalBlocker quiet(sNivel_);
        sNivel_->setValue(main_.settings().NivelObjetivo);
    }
    lNivel_->setText(QStringLiteral("Nivel objetivo: %1 LUFS").arg(sNivel_->value()));
    // The level slider is usable only while levelling is on; cbNormalizarClick keeps it in step.
    sNivel_->setEnabled(cbNormalizar_->isChecked());
}

// The setting changes at once. The decks are told only when they exist.
void TfConf::cbNormalizarClick() {
    main_.settings().Normalizar = cbNormalizar_->isChecked();
    sNivel_->setEnabled(cbNormalizar_->isChecked());
    if (main_.decks() != nullptr)
        main_.decks()->levellingChanged();
}

void TfConf::sNivelChange() {
    main_.settings().NivelObjetivo = sNivel_->value();
    lNivel_->setText(QStringLiteral("Nivel objetivo: %1 LUFS").arg(sNivel_->value()));
    if (main_.decks() != nullptr)
        main_.decks()->levellingChanged();
}

// A negative index, meaning no selection, changes nothing. The output number is the index plus
// one, so index 0 gives "/dev/dsound/1", the same form startEngine uses.
void TfConf::cbOutChange(int deck) {
    const int index = cbOut_[deck - 1]->currentIndex();
    if (index < 0)
        return;
    main_.settings().Device[static_cast<std::size_t>(deck - 1)] = index;
    main_.deck(deck).xp->setOutput(QStringLiteral("/dev/dsound/%1").arg(index + 1));
}

// Updates the label, the deck's Prioridad and its engine's priority from one slider value.
void TfConf::sPriChange(int deck) {
    const int value = sPri_[deck - 1]->value();
    lPri_[deck - 1]->setText(QStringLiteral("Prioridad del Player %1: ").arg(deck) +
                             QString::fromUtf8(kPriorityNames[value]));
    TDJPlayer& d = main_.deck(deck);
    d.Prioridad = value;
    d.xp->setPriority(value);
}

// Stores the index on the deck. applyTitleFormats then reapplies both decks' list formats and
// title templates.
void TfConf::cbFormato1Change(int deck) {
    const int index = cbFormato_[deck - 1]->currentIndex();
    if (index < 0)
        return;
    main_.deck(deck).Formato = index;
    main_.applyTitleFormats();
    // As at start-up: the best priority the system allows, without a message.
    SetProcessPriorityAllowed(main_.settings().Prioridad);
}
