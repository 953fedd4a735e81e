// The options window's "MIDI" page: the ports, the mapping in use with "Aprender" and "Borrar", and whether
// MIDI goes through JACK.
#include "app/MidiControls.h"
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "common/ErrorReporter.h"
#include "common/MessageBoxes.h"
#include "midi/MidiControlNames.h"
#include "midi/MidiPorts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Placeholder for the second column of the row being learnt. It stays there until learnt() writes
// the binding or bBorrarClick() clears the row.
const QString kWaiting = QStringLiteral("Mueve un control...");

// "note 1 36", "cc 1 0x10 absoluto": the binding as the file writes it, without the control's name.
QString bindingText(const MidiBinding* binding) {
    // A control with nothing bound has no binding and gets an empty cell.
    if (binding == nullptr)
        return {};
    // Keeps everything after the first '=', trimmed. A line such as "play1 = note 1 36" becomes
    // "note 1 36". Without an '=' the index is -1, mid(0) keeps the whole line, and the cell shows
    // it unchanged.
    const QByteArray line = MidiMapping::lineOf(*binding);
    return QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
}

} // namespace

// Builds the page's widgets once and keeps them in members, which openMidiPage and the click
// handlers fill and read later. Only the JACK box writes a setting the moment it is clicked; the
// mapping waits for applyMidiMapping.
QWidget* TfConf::buildMidiPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MIDI"));
    auto* layout = new QVBoxLayout(page);
    lMidiPuertos_ = new QLabel(page);
    lMidiPuertos_->setObjectName(QStringLiteral("lMidiPuertos"));
    layout->addWidget(lMidiPuertos_);
    lbMidiPuertos_ = new QListWidget(page);
    lbMidiPuertos_->setObjectName(QStringLiteral("lbMidiPuertos"));
    lbMidiPuertos_->setAccessibleName(QStringLiteral("Puertos MIDI"));
    lbMidiPuertos_->setMaximumHeight(70);
    layout->addWidget(lbMidiPuertos_);
    cbMidiJack_ = new QCheckBox(QStringLiteral("Usar JACK cuando esté en marcha (al reiniciar Sonaro)"), page);
    cbMidiJack_->setObjectName(QStringLiteral("cbMidiJack"));
    // clicked fires only on user clicks, not on the setChecked in openMidiPage, so opening the
    // page never writes MidiJack back.
    connect(cbMidiJack_, &QCheckBox::clicked, this,
            guardedSlot([this] { main_.settings().MidiJack = cbMidiJack_->isChecked(); }));
    layout->addWidget(cbMidiJack_);
    lMidiMapa_ = new QLabel(page);
    lMidiMapa_->setObjectName(QStringLiteral("lMidiMapa"));
    lMidiMapa_->setWordWrap(true);
    layout->addWidget(lMidiMapa_);

    // One row per control name, in the order all() gives. Column 0 holds the exact name, which
    // showMidiBinding, learnt and bBorrarClick read back as the key into the mapping, so that text
    // must not change.
    const QStringList& names = MidiControlNames::all();
    tvMidi_ = new QTableWidget(int(names.size()), 2, page);
    tvMidi_->setObjectName(QStringLiteral("tvMidi"));
    tvMidi_->setAccessibleName(QStringLiteral("Asignación MIDI"));
    tvMidi_->setHorizontalHeaderLabels({QStringLiteral("Control"), QStringLiteral("Mensaje MIDI")});
    tvMidi_->verticalHeader()->hide();
    tvMidi_->horizontalHeader()->setStretchLastSection(true);
    tvMidi_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvMidi_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Bindings change only through Aprender and Borrar, never by typing in a cell.
    tvMidi_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < names.size(); ++row)
        tvMidi_->setItem(row, 0, new QTableWidgetItem(names[row]));
    layout->addWidget(tvMidi_, 1);

    lMidiAviso_ = new QLabel(page);
    lMidiAviso_->setObjectName(QStringLiteral("lMidiAviso"));
    layout->addWidget(lMidiAviso_);
    auto* buttons = new QHBoxLayout;
    bAprender_ = new QPushButton(QStringLiteral("Aprender"), page);
    bAprender_->setObjectName(QStringLiteral("bAprender"));
    bBorrar_ = new QPushButton(QStringLiteral("Borrar"), page);
    bBorrar_->setObjectName(QStringLiteral("bBorrar"));
    buttons->addWidget(bAprender_);
    buttons->addWidget(bBorrar_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(bAprender_, &QPushButton::clicked, this, guardedSlot([this] { bAprenderClick(); }));
    connect(bBorrar_, &QPushButton::clicked, this, guardedSlot([this] { bBorrarClick(); }));
    return page;
}

// MIDI counts as available only with a MidiControls object and a backend other than None; Aprender
// is enabled only then. Without the object the page stops after the port label, leaving the
// mapping column empty and midiMapping_ as it was.
void TfConf::openMidiPage() {
    cbMidiJack_->setChecked(main_.settings().MidiJack);
    MidiControls* midi = midi_;
    const bool available = midi != nullptr && midi->ports().backend() != MidiPorts::Backend::None;
    bAprender_->setEnabled(available);
    if (midi == nullptr) {
        lMidiPuertos_->setText(QStringLiteral("Sin MIDI"));
        return;
    }
    MidiPorts& ports = midi->ports();
    lMidiPuertos_->setText(available ? QStringLiteral("Puertos MIDI (%1):").arg(ports.backendName())
                                     : QStringLiteral("Sin MIDI: no hay secuenciador ALSA ni servidor JACK"));
    // The source whose name equals connectedSource() is marked " (conectado)".
    for (const QString& source : ports.sourceNames())
        lbMidiPuertos_->addItem(source == ports.connectedSource() ? source + QStringLiteral(" (conectado)") : source);
    // The page's edits are made on midiMapping_ and reach MidiControls only through saveMapping in
    // applyMidiMapping.
    midiMapping_ = midi->mapping();
    lMidiMapa_->setText(QStringLiteral("Asignación: %1").arg(midi->mappingPath()));
    for (int row = 0; row < tvMidi_->rowCount(); ++row)
        showMidiBinding(row);
}

// Replaces the whole column-1 item of the row with the current binding of the control named in
// column 0.
void TfConf::showMidiBinding(int row) {
    const QString control = tvMidi_->item(row, 0)->text();
    tvMidi_->setItem(row, 1, new QTableWidgetItem(bindingText(midiMapping_.bindingOf(control))));
}

// Needs both MIDI and a selected row. The lambda captures row by value, so a message goes to the
// row chosen at the click even if the selection moves before it arrives.
void TfConf::bAprenderClick() {
    MidiControls* midi = midi_;
    const int row = tvMidi_->currentRow();
    if (midi == nullptr || row < 0) {
        lMidiAviso_->setText(QStringLiteral("Elige primero un control de la lista."));
        return;
    }
    tvMidi_->setItem(row, 1, new QTableWidgetItem(kWaiting));
    lMidiAviso_->clear();
    // Every message reported while learning reaches learnt(). Learning ends only when learnt
    // accepts one, or when Borrar or applyMidiMapping calls stopLearning.
    midi->learn([this, row](const MidiMessage& message) { guarded([&] { learnt(row, message); }); });
}

// Only Button controls take any message; every other kind needs a cc. A note pressed while a fader
// row waits shows the warning and leaves the row waiting. Jog controls are bound with the third
// argument true.
void TfConf::learnt(int row, const MidiMessage& message) {
    const QString control = tvMidi_->item(row, 0)->text();
    const MidiControlKind kind = MidiControlNames::kind(control);
    if (kind != MidiControlKind::Button && message.address.source != MidiSource::Cc) {
        lMidiAviso_->setText(QStringLiteral("%1 necesita un fader, un potenciómetro o una rueda (cc).").arg(control));
        return; // still waiting
    }
    // Stopped before binding, so a second message cannot replace the one just taken.
    midi_->stopLearning();
    midiMapping_.bind(control, message.address, kind == MidiControlKind::Jog);
    const QString& source = midi_->ports().connectedSource();
    // The connected source becomes the mapping's device only while the mapping names none; a
    // device already named stays.
    if (midiMapping_.device().isEmpty() && !source.isEmpty())
        midiMapping_.setDevice(source);
    midiChanged_ = true;
    for (int r = 0; r < tvMidi_->rowCount(); ++r)
        showMidiBinding(r); // the message may have left another control
    lMidiAviso_->setText(QStringLiteral("%1: %2").arg(control, bindingText(midiMapping_.bindingOf(control))));
}

// Does nothing without a selected row. Learning stops first, so a message arriving later cannot
// bind the row that was waiting.
void TfConf::bBorrarClick() {
    const int row = tvMidi_->currentRow();
    if (row < 0)
        return;
    if (midi_ != nullptr)
        midi_->stopLearning();
    midiMapping_.clear(tvMidi_->item(row, 0)->text());
    midiChanged_ = true;
    showMidiBinding(row);
}

// stopLearning runs even when nothing changed, so closing the options ends a pending learn. The
// file is written only when learnt or Borrar has set midiChanged_.
void TfConf::applyMidiMapping() {
    MidiControls* midi = midi_;
    if (midi == nullptr)
        return;
    midi->stopLearning();
    if (!midiChanged_)
        return;
    try {
        midi->saveMapping(midiMapping_);
    } catch (const std::exception& e) {
        // The bindings stay in use for this run; the user hears why the file could not be written.
        showError(&main_, QString::fromUtf8(e.what()));
    }
}
