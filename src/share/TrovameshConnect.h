#pragma once

#include <QString>
#include <functional>

class THiloTM;
class TrovameshClient;
struct ServiceConfig;

// The message for settings that keep the user offline, or an empty text. Each missing setting replaces the
// previous one's message, so the last missing one is the one shown.
QString missingServiceSettings(const ServiceConfig& config);

struct ConnectHooks {
    std::function<void(const QString&)> status;       // the status line
    std::function<void(const QString&)> error;        // an error message
    std::function<void(const QString&)> generalError; // the program's general error display
    std::function<void(const QString&)> bannerLoaded; // the saved Banner.gif
};

// The service button's way online: the interface test (unless the user picked the interface), the banner,
// the file server and the login. Every failure is reported through hooks; answers whether the user is
// online. The status line is cleared at the end, unless the login's scan left files out: then it says so.
bool connectToService(TrovameshClient& client, THiloTM& service, const ConnectHooks& hooks);
