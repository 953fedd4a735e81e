/*
 * Connects the program to a JACK server as a MIDI client with one input port and one output port.
 * JACK's realtime process callback and the owning thread share two single-reader, single-writer
 * ring buffers. send queues outgoing messages, and process moves them into the output port each
 * cycle. process also queues incoming messages and signals an eventfd, whose QSocketNotifier calls
 * deliverIncoming on the owning thread to hand them to the receiver. After serverGone, every port
 * and connection call does nothing.
 */
#include "midi/JackMidiClient.h"

#include <QSocketNotifier>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace {

// Room for the messages of a fast burst of lights: each is queued as its length byte and its bytes.
constexpr std::size_t kOutgoingBytes = 16 * 1024;
// Outgoing messages carry a one-byte length, so none may be longer than 255 bytes.
constexpr std::size_t kLongestMessage = 255;
// Incoming messages wait here, each as its length (four bytes) and its bytes, until the owning thread wakes.
// A message that finds no room (the owning thread stalled for a long burst) is dropped, never waited for.
constexpr std::size_t kIncomingBytes = 64 * 1024;

const char* const kInputPort = "entrada";
const char* const kOutputPort = "salida";

} // namespace

// JackNoStartServer makes a missing server a failure instead of starting one. Each early return
// below drops self, and the destructor then releases whatever was already opened.
std::unique_ptr<JackMidiClient> JackMidiClient::open(const char* name, Receiver receiver) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr)
        return nullptr;
    std::unique_ptr<JackMidiClient> self(new JackMidiClient);
    self->client_ = client;
    self->receiver_ = std::move(receiver);
    self->in_ = jack_port_register(client, kInputPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    self->out_ = jack_port_register(client, kOutputPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    self->outgoing_ = jack_ringbuffer_create(kOutgoingBytes);
    self->incoming_ = jack_ringbuffer_create(kIncomingBytes);
    // Non-blocking, so the process thread's write never waits; the counter sums wake-ups until the
    // owning thread reads it.
    self->wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (self->in_ == nullptr || self->out_ == nullptr || self->outgoing_ == nullptr || self->incoming_ == nullptr ||
        self->wake_ < 0)
        return nullptr;
    // The notifier belongs to the calling thread, so deliverIncoming runs there.
    self->woken_ = std::make_unique<QSocketNotifier>(self->wake_, QSocketNotifier::Read);
    QObject::connect(self->woken_.get(), &QSocketNotifier::activated, self->woken_.get(),
                     [client = self.get()] { client->deliverIncoming(); });
    // Both callbacks get the raw object pointer and are set before activation, so process never
    // runs without them.
    jack_set_process_callback(client, &JackMidiClient::process, self.get());
    jack_on_shutdown(client, &JackMidiClient::serverGone, self.get());
    if (jack_activate(client) != 0)
        return nullptr;
    return self;
}

JackMidiClient::~JackMidiClient() {
    // After serverGone no deactivation is attempted. The client is closed either way, before the
    // ring buffers and eventfd it uses are freed.
    if (client_ != nullptr) {
        // The process callback stops before anything it uses goes.
        if (!gone_)
            jack_deactivate(client_);
        jack_client_close(client_);
    }
    // The notifier goes before its file descriptor is closed.
    woken_.reset();
    if (wake_ >= 0)
        ::close(wake_);
    if (outgoing_ != nullptr)
        jack_ringbuffer_free(outgoing_);
    if (incoming_ != nullptr)
        jack_ringbuffer_free(incoming_);
}

int JackMidiClient::process(jack_nframes_t frames, void* self) {
    // JACK's process thread: each message that came in is queued for the owning thread, which is woken once,
    // then what waits goes out.
    auto* c = static_cast<JackMidiClient*>(self);
    void* input = jack_port_get_buffer(c->in_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(input);
    bool queued = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, input, i) != 0 || event.size == 0)
            continue;
        const auto length = static_cast<std::uint32_t>(event.size);
        // The length and the whole message must fit, or the message is dropped: the realtime
        // thread never waits.
        if (jack_ringbuffer_write_space(c->incoming_) < sizeof length + event.size)
            continue;
        jack_ringbuffer_write(c->incoming_, reinterpret_cast<const char*>(&length), sizeof length);
        jack_ringbuffer_write(c->incoming_, reinterpret_cast<const char*>(event.buffer), event.size);
        queued = true;
    }
    // One wake per cycle, however many messages came in.
    if (queued) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(c->wake_, &one, sizeof one); // never blocks
    }
    void* output = jack_port_get_buffer(c->out_, frames);
    jack_midi_clear_buffer(output);
    std::uint8_t size = 0;
    // The length byte is only peeked, and a message is taken once all its bytes are present, so a
    // message send is still writing stays queued.
    while (jack_ringbuffer_peek(c->outgoing_, reinterpret_cast<char*>(&size), 1) == 1 &&
           jack_ringbuffer_read_space(c->outgoing_) >= std::size_t(size) + 1) {
        // Every message goes out at frame 0 of the cycle.
        jack_midi_data_t* slot = jack_midi_event_reserve(output, 0, size);
        if (slot == nullptr)
            break; // the cycle is full: the rest goes out in the next one
        jack_ringbuffer_read_advance(c->outgoing_, 1);
        jack_ringbuffer_read(c->outgoing_, reinterpret_cast<char*>(slot), size);
    }
    return 0;
}

void JackMidiClient::deliverIncoming() {
    std::uint64_t wakes = 0;
    // Reading resets the eventfd counter, so one call covers any number of pending wakes, and the
    // loop takes every whole message queued.
    [[maybe_unused]] const ssize_t read = ::read(wake_, &wakes, sizeof wakes);
    std::vector<std::uint8_t> message;
    std::uint32_t length = 0;
    // A message the process thread is still writing stays for the next wake-up.
    while (jack_ringbuffer_peek(incoming_, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
           jack_ringbuffer_read_space(incoming_) >= sizeof length + length) {
        jack_ringbuffer_read_advance(incoming_, sizeof length);
        message.resize(length);
        jack_ringbuffer_read(incoming_, reinterpret_cast<char*>(message.data()), length);
        // The pointer is valid only during the call; the vector is reused for the next message.
        receiver_(message.data(), message.size());
    }
}

void JackMidiClient::serverGone(void* self) {
    static_cast<JackMidiClient*>(self)->gone_ = true;
}

QStringList JackMidiClient::ports(unsigned long flags) const {
    QStringList names;
    if (gone_)
        return names;
    const char** found = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (found == nullptr)
        return names;
    // This client's own ports are left out, matched by its "name:" prefix.
    const QString own = QString::fromUtf8(jack_get_client_name(client_)) + QLatin1Char(':');
    for (const char** name = found; *name != nullptr; ++name) {
        const QString port = QString::fromUtf8(*name);
        if (!port.startsWith(own))
            names << port;
    }
    jack_free(found);
    return names;
}

QStringList JackMidiClient::sources() const {
    // Sources are other clients' output ports, which connectSource feeds into this client's input.
    return ports(JackPortIsOutput);
}

QStringList JackMidiClient::destinations() const {
    return ports(JackPortIsInput);
}

bool JackMidiClient::connectSource(const QString& source) {
    return !gone_ && jack_connect(client_, source.toUtf8().constData(), jack_port_name(in_)) == 0;
}

bool JackMidiClient::connectDestination(const QString& destination) {
    return !gone_ && jack_connect(client_, jack_port_name(out_), destination.toUtf8().constData()) == 0;
}

void JackMidiClient::disconnectAll() {
    if (gone_)
        return;
    jack_port_disconnect(client_, in_);
    jack_port_disconnect(client_, out_);
}

void JackMidiClient::send(const std::uint8_t* bytes, std::size_t size) {
    // Messages that are empty, longer than 255 bytes or find no room are dropped without notice,
    // as are all messages once the server is gone.
    if (gone_ || size == 0 || size > kLongestMessage || jack_ringbuffer_write_space(outgoing_) < size + 1)
        return;
    const auto length = static_cast<std::uint8_t>(size);
    jack_ringbuffer_write(outgoing_, reinterpret_cast<const char*>(&length), 1);
    jack_ringbuffer_write(outgoing_, reinterpret_cast<const char*>(bytes), size);
}
