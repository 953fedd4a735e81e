/*
 * Opens Sonaro's MIDI input and output on JACK or on the ALSA sequencer behind one interface. open
 * picks the backend and makes the clients. connectTo or openUnconnected then opens ports, and
 * closePorts undoes that before each new connection. Outgoing bytes go through send to whichever
 * backend is open, and incoming bytes from either backend end in received, which emits
 * messageReceived. release tears everything down before each open and in the destructor.
 */
#include "midi/MidiPorts.h"

#include "midi/JackMidiClient.h"

#include <QFile>
#include <RtMidi.h>
#include <jack/jack.h>

namespace {

// Names the client and the ports; kOwnPrefix drops the same names from every list so Sonaro never
// connects to itself.
const std::string kPortName = "Sonaro";
const QString kOwnPrefix = QStringLiteral("Sonaro");

// RtMidi's warnings (a port that went away, a full queue) change nothing the user can act on.
void quietRtMidi(RtMidiError::Type, const std::string&, void*) {}
void quietJack(const char*) {}

template <typename Port>
QStringList portNames(Port* port) {
    QStringList names;
    if (port == nullptr)
        return names;
    const unsigned count = port->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(port->getPortName(i));
        if (!name.startsWith(kOwnPrefix))
            names << name;
    }
    return names;
}

// The index RtMidi knows a port by, for the first one whose name contains device; -1 when none does.
template <typename Port>
int portIndex(Port* port, const QString& device) {
    if (port == nullptr || device.isEmpty())
        return -1;
    const unsigned count = port->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(port->getPortName(i));
        // Matches by substring, and the first port in RtMidi's order wins, so a short device
        // string can pick a different device's port.
        if (!name.startsWith(kOwnPrefix) && name.contains(device))
            return int(i);
    }
    return -1;
}

} // namespace

MidiPorts::MidiPorts(QObject* parent) : QObject(parent) {}

MidiPorts::~MidiPorts() { release(); }

void MidiPorts::release() {
    // No callback may reach this object once it starts going: the input stops calling it first, and its
    // client (with JACK's or RtMidi's thread) is gone before anything else.
    jack_.reset();
    if (in_)
        in_->cancelCallback();
    closePorts();
    in_.reset();
    out_.reset();
}

void MidiPorts::open(bool wantJack) {
    // Releasing first makes a second call replace the clients rather than add to them.
    release();
    backend_ = Backend::None;
    if (wantJack) {
        // libjack would otherwise print its failed connection to standard error.
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
        // The receiver captures this; release resets jack_ before anything else, so no call
        // arrives once teardown starts.
        jack_ = JackMidiClient::open(kPortName.c_str(),
                                     [this](const std::uint8_t* bytes, std::size_t size) { received(bytes, size); });
        if (jack_) {
            backend_ = Backend::Jack;
            return;
        }
    }
    // RtMidi's ALSA backend works through the sequencer device; when it is missing, backend_ stays
    // None.
    if (!QFile::exists(QStringLiteral("/dev/snd/seq")))
        return;
    try {
        in_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kPortName);
        in_->setErrorCallback(quietRtMidi, nullptr);
        out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kPortName);
        out_->setErrorCallback(quietRtMidi, nullptr);
        // The callback is set before any port opens, so the input delivers from the moment
        // connectTo opens it.
        in_->setCallback(&MidiPorts::onInput, this);
        backend_ = Backend::Alsa;
    } catch (const RtMidiError&) {
        in_.reset();
        out_.reset();
    }
}

QString MidiPorts::backendName() const {
    switch (backend_) {
    case Backend::Jack:
        return QStringLiteral("JACK");
    case Backend::Alsa:
        return QStringLiteral("ALSA");
    case Backend::None:
        break;
    }
    return QStringLiteral("Sin MIDI");
}

QStringList MidiPorts::sourceNames() const { return jack_ ? jack_->sources() : portNames(in_.get()); }

QStringList MidiPorts::destinationNames() const { return jack_ ? jack_->destinations() : portNames(out_.get()); }

bool MidiPorts::connectTo(const QString& device) {
    if (backend_ == Backend::None)
        return false;
    if (jack_) {
        // Drops earlier connections, so each call leaves at most the chosen source and destination
        // connected.
        closePorts();
        const auto named = [&device](const QStringList& ports) {
            for (const QString& port : ports)
                if (!device.isEmpty() && port.contains(device))
                    return port;
            return QString();
        };
        const QString source = named(jack_->sources());
        // Without a matching source the call fails, and the client's ports stay open but
        // unconnected.
        if (source.isEmpty() || !jack_->connectSource(source))
            return false;
        connectedSource_ = source;
        const QString destination = named(jack_->destinations());
        // A missing or refused destination doesn't fail the call; the input alone lets the
        // controller work.
        if (!destination.isEmpty())
            jack_->connectDestination(destination);
        return true;
    }
    const int source = portIndex(in_.get(), device);
    const int destination = portIndex(out_.get(), device);
    if (source < 0) {
        // Under ALSA, with no matching source, virtual ports are opened so the user can connect
        // one by hand.
        openUnconnected();
        return false;
    }
    closePorts();
    try {
        in_->openPort(unsigned(source), kPortName);
        connectedSource_ = QString::fromStdString(in_->getPortName(unsigned(source)));
        // With no matching destination, a virtual output is opened so the lights can still be
        // routed by hand.
        if (destination >= 0)
            out_->openPort(unsigned(destination), kPortName);
        else
            out_->openVirtualPort(kPortName);
    } catch (const RtMidiError&) {
        return false;
    }
    return true;
}

void MidiPorts::openUnconnected() {
    if (backend_ == Backend::None)
        return;
    closePorts();
    if (jack_)
        return; // the client's ports are open from the start
    try {
        in_->openVirtualPort(kPortName);
        out_->openVirtualPort(kPortName);
    } catch (const RtMidiError&) {
    }
}

void MidiPorts::closePorts() {
    // Cleared first, so a failed reconnect reports no source.
    connectedSource_.clear();
    if (jack_)
        jack_->disconnectAll();
    if (in_)
        in_->closePort();
    if (out_)
        out_->closePort();
}

void MidiPorts::send(const std::vector<std::uint8_t>& bytes) {
    if (jack_) {
        jack_->send(bytes.data(), bytes.size());
        return;
    }
    if (!out_)
        return;
    try {
        // Errors such as a closed port are swallowed, the same way the quiet error callbacks drop
        // warnings.
        out_->sendMessage(&bytes);
    } catch (const RtMidiError&) {
    }
}

void MidiPorts::onInput(double, std::vector<unsigned char>* message, void* self) {
    // RtMidi calls this on its own thread; empty messages are dropped.
    if (message != nullptr && !message->empty())
        static_cast<MidiPorts*>(self)->received(message->data(), message->size());
}

void MidiPorts::received(const std::uint8_t* bytes, std::size_t size) {
    // The window thread (JACK) or RtMidi's thread: no widget is touched here; the window thread gets the bytes
    // through the event queue.
    Q_EMIT messageReceived(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
}
