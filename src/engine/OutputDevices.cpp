#include "engine/OutputDevices.h"

#include "engine/PortAudioSession.h"

#include <portaudio.h>

namespace OutputDevices {

QStringList names() {
    PortAudioSession session;
    QStringList list;
    if (!session.ok())
        return list;
    const std::lock_guard<std::mutex> guard(PortAudioSession::apiLock());
    const PaDeviceIndex total = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < total; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxOutputChannels > 0)
            list.append(QString::fromUtf8(info->name));
    }
    return list;
}

int count() { return static_cast<int>(names().size()); }

} // namespace OutputDevices
