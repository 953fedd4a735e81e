#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class JackMidiClient;
class RtMidiIn;
class RtMidiOut;

// Sonaro's MIDI input and output port: on JACK where a server already runs and JACK is wanted (a server is
// never started), as one client "Sonaro" with the ports "entrada" and "salida"; otherwise on the ALSA
// sequencer through RtMidi, as two ports named "Sonaro"; with neither there is no MIDI and nothing is said.
// Owned and used on the window thread. JACK's input arrives on it; RtMidi's input callback runs on RtMidi's
// own thread and only hands the bytes on (so messageReceived is to be connected queued).
class MidiPorts : public QObject {
    Q_OBJECT
public:
    enum class Backend { None, Alsa, Jack };

    explicit MidiPorts(QObject* parent = nullptr);
    ~MidiPorts() override;

    // Makes the two ports' clients; no port is open until connectTo() or openUnconnected().
    void open(bool wantJack);
    Backend backend() const { return backend_; }
    QString backendName() const;

    // The system's MIDI sources and destinations, as it names them (Sonaro's own ports left out).
    QStringList sourceNames() const;
    QStringList destinationNames() const;
    // Opens the ports connected to the first source and destination whose names contain device; false when
    // no source has it (the ports are then open unconnected, for the user to connect).
    bool connectTo(const QString& device);
    void openUnconnected();
    // The source the input is connected to, or empty.
    const QString& connectedSource() const { return connectedSource_; }

    // Sends one message to the output (a controller's light); nothing without an open output.
    void send(const std::vector<std::uint8_t>& bytes);

Q_SIGNALS:
    // One note or controller message from the input, as raw bytes.
    void messageReceived(const QByteArray& bytes);

private:
    static void onInput(double stamp, std::vector<unsigned char>* message, void* self);
    void received(const std::uint8_t* bytes, std::size_t size);
    void closePorts();
    void release();

    Backend backend_ = Backend::None;
    std::unique_ptr<JackMidiClient> jack_; // its callback runs on JACK's process thread
    std::unique_ptr<RtMidiIn> in_;         // ALSA; its callback runs on RtMidi's thread
    std::unique_ptr<RtMidiOut> out_;
    QString connectedSource_;
};
