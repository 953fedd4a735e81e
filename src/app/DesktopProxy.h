#pragma once

#include <QString>

// The desktop's proxy as name=value entries ("http=proxy:8080;ftp=proxy:2121"): GNOME's settings when the
// org.gnome.system.proxy schema is there, otherwise the http_proxy and ftp_proxy variables. Empty when the
// desktop uses no proxy.
QString desktopProxyEntries();
