#include "app/MprisService.h"

#include "app/MprisPlayer.h"
#include "app/MprisRoot.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

namespace {

const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.sonaro");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

} // namespace

MprisService::MprisService(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

MprisService* MprisService::publish(Decks& decks, std::function<void()> raise, std::function<void()> quit,
                                    QObject* parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    auto* service = new MprisService(bus, parent);
    new MprisRoot(service, std::move(raise), std::move(quit));
    new MprisPlayer(service, decks, bus);
    if (!bus.registerObject(kObjectPath, service, QDBusConnection::ExportAdaptors)) {
        delete service;
        return nullptr;
    }
    // The name may be held by another copy on the same bus (a second desktop session's, a test's): the
    // instance name that MPRIS provides for a second player then.
    for (const QString& name : {kServiceName, kServiceName + QStringLiteral(".instance%1")
                                                               .arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            service->serviceName_ = name;
            return service;
        }
    }
    delete service;
    return nullptr;
}

MprisService::~MprisService() {
    bus_.unregisterObject(kObjectPath);
    if (!serviceName_.isEmpty())
        bus_.unregisterService(serviceName_);
}
