#include "engine/OutputDevices.h"

#include "engine/PortAudioSession.h"

#include <portaudio.h>

namespace OutputDevices {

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

QStringList names() {
    PortAudioSession session;
    QStringList list;
    if (!session.ok())
        return list;
    const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
    for (int i : orderedIndexes())
        list.append(QString::fromUtf8(Pa_GetDeviceInfo(i)->name));
    return list;
}

int count() { return static_cast<int>(names().size()); }

} // namespace OutputDevices
