#pragma once

#include "midi/MidiMapping.h"
#include "midi/SoftTakeover.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class MidiPorts;
class QWidget;
class TfMain;

// The MIDI controller on the main window: each mapped message works its control exactly as the mouse does
// (a press clicks the button, a fader sets the slider's value, a jog moves the position slider and lets go
// of it), and the latching controls' state goes back to the controller's lights. Window thread.
class MidiControls : public QObject {
    Q_OBJECT
public:
    explicit MidiControls(TfMain& main);
    ~MidiControls() override;

    // Opens the ports (JACK when wanted and running), reads the mappings of <data folder>/midi/ and connects
    // to the first controller present that one of them names.
    void start(const QString& mappingFolder, bool wantJack);

    MidiPorts& ports() { return *ports_; }
    const MidiMapping& mapping() const { return mapping_; }
    // The file of the mapping in use (a new one in the folder when there was none).
    const QString& mappingPath() const { return mappingPath_; }
    // A changed mapping: used from now on, and written to its file (a failed write throws std::runtime_error
    // with a Spanish text; the mapping is still used for this run).
    void saveMapping(const MidiMapping& mapping);

    // While a learner is set, the next press or controller move goes to it instead of the window.
    void learn(std::function<void(const MidiMessage&)> learner) { learner_ = std::move(learner); }
    void stopLearning() { learner_ = nullptr; }

    // The widget a control name stands for, or nullptr.
    QWidget* control(const QString& name) const { return controls_.value(name); }

private:
    void buildControlTable();
    void wireLights();
    void received(const QByteArray& bytes);
    void act(const MidiBinding& binding, const MidiMessage& message);
    void light(const QString& control, bool on);
    void sendAllLights();
    bool synced(int deck) const;
    void lightSync();

    TfMain& main_;
    MidiPorts* ports_;
    MidiMapping mapping_;
    QString mappingPath_;
    QHash<QString, QPointer<QWidget>> controls_;
    QHash<QString, SoftTakeover> takeovers_; // one per fader bound to absolute values
    QHash<QString, std::function<bool()>> lights_; // each lit control's state
    QHash<QString, bool> sent_;                    // what each light was last told
    std::function<void(const MidiMessage&)> learner_;
};
