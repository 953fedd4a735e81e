#pragma once

#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <jack/ringbuffer.h>
#include <jack/types.h>
#include <memory>

class QSocketNotifier;

// One JACK client with a MIDI input ("entrada") and a MIDI output ("salida"). A single client wakes once per
// server cycle, where a client per port woke twice. Its process callback neither allocates nor locks: it
// queues what came in and wakes the owning thread through an event descriptor, and writes out what waits.
// Made and used on one thread with a Qt event loop; the receiver runs there too.
class JackMidiClient {
public:
    // Called on the thread that opened the client with each message that came in, in order.
    using Receiver = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    // The client, active with both ports; null when no JACK server runs (none is started).
    static std::unique_ptr<JackMidiClient> open(const char* name, Receiver receiver);
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // Other clients' MIDI ports that send (sources) and that take (destinations), by their full names.
    QStringList sources() const;
    QStringList destinations() const;
    // Connects the input from a source, or the output to a destination; false when JACK refuses.
    bool connectSource(const QString& source);
    bool connectDestination(const QString& destination);
    void disconnectAll();

    // Queues one message for the output's next cycle; dropped when the queue is full or the server gone.
    void send(const std::uint8_t* bytes, std::size_t size);

private:
    JackMidiClient() = default;
    static int process(jack_nframes_t frames, void* self);
    static void serverGone(void* self);
    // The owning thread: hands each queued incoming message to the receiver.
    void deliverIncoming();
    QStringList ports(unsigned long flags) const;

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_ringbuffer_t* outgoing_ = nullptr; // the window thread writes, the process thread reads
    jack_ringbuffer_t* incoming_ = nullptr; // the process thread writes, the owning thread reads
    int wake_ = -1;                         // event descriptor: the process thread's "something came in"
    std::unique_ptr<QSocketNotifier> woken_;
    Receiver receiver_;
    std::atomic<bool> gone_{false}; // the server shut the client down
};
