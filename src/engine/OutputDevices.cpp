#include "engine/OutputDevices.h"

#include "engine/PortAudioOutput.h"
#include "engine/PortAudioSession.h"
#include "engine/PulseOutput.h"

#include <portaudio.h>

namespace OutputDevices {

namespace {

// PortAudio's entries in list order, with their names, and whether device 1 is the sound server.
struct Listing {
    bool server = false;
    std::vector<int> portAudio;
    QStringList names;
};

// ALSA's devices that lead to the desktop's sound server anyway; the server replaces the first of the list.
bool leadsToServer(const char* name) {
    const QString text = QString::fromUtf8(name);
    return text == QLatin1String("default") || text == QLatin1String("pulse") || text == QLatin1String("pipewire");
}

Listing listing() {
    Listing result;
    result.server = PulseOutput::serverReachable();
    if (result.server)
        result.names.append(QString::fromUtf8(kSoundServerName));
    PortAudioSession session;
    if (!session.ok())
        return result;
    const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
    result.portAudio = orderedIndexes();
    if (result.server && !result.portAudio.empty() && leadsToServer(Pa_GetDeviceInfo(result.portAudio.front())->name))
        result.portAudio.erase(result.portAudio.begin());
    for (int i : result.portAudio)
        result.names.append(QString::fromUtf8(Pa_GetDeviceInfo(i)->name));
    return result;
}

} // namespace

std::vector<int> orderedIndexes() {
    std::vector<int> order;
    const PaDeviceIndex preferred = Pa_GetDefaultOutputDevice();
    const PaDeviceIndex total = Pa_GetDeviceCount();
    auto isOutput = [](PaDeviceIndex i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        return info != nullptr && info->maxOutputChannels > 0;
    };
    if (preferred != paNoDevice && preferred < total && isOutput(preferred))
        order.push_back(preferred);
    for (PaDeviceIndex i = 0; i < total; ++i)
        if (i != preferred && isOutput(i))
            order.push_back(i);
    return order;
}

QStringList names() { return listing().names; }

int count() { return static_cast<int>(names().size()); }

std::unique_ptr<AudioOutput> open(int number, std::string& error) {
    // Device 1 on a desktop with a sound server needs no look at PortAudio's devices (which takes a while).
    if (number == 1)
        if (auto server = PulseOutput::create(error))
            return server;
    const Listing found = listing();
    const int at = number - (found.server ? 2 : 1);
    if (found.server && number == 1) {
        error = "No se puede conectar con el servidor de sonido";
        return nullptr;
    }
    if (at < 0 || at >= static_cast<int>(found.portAudio.size())) {
        error = "El dispositivo de salida " + std::to_string(number) + " no existe";
        return nullptr;
    }
    return PortAudioOutput::create(found.portAudio[static_cast<std::size_t>(at)], error);
}

} // namespace OutputDevices
