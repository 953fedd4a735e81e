/*
 * Reads the service settings from sonaro.ini in the data folder, replacing unusable ports and
 * hosts with defaults, and prints flushed lines for the share commands.
 */
#include "ShareToolSupport.h"

#include "common/DataFolder.h"
#include "common/TArchivoIni.h"

namespace {

// A value that is not a number, is 0 or is above 65535 gives the parsed fallback; for example,
// "70000" for PuertoProxyHTTP gives 80.
quint16 portSetting(const TArchivoIni& ini, const char* key, const char* fallback) {
    bool ok = false;
    const uint port = ini.IniReadString(key, fallback).toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : quint16(QByteArray(fallback).toUInt());
}

// The host is trimmed first; a value that validHost rejects is replaced by the fallback.
QString hostSetting(const TArchivoIni& ini, const char* key, const char* fallback) {
    const QByteArray value = ini.IniReadString(key, fallback).trimmed();
    return QString::fromLatin1(ServiceConfig::validHost(value) ? value : QByteArray(fallback));
}

} // namespace

void printLine(const QString& line, FILE* stream) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    // Flushed on every line, so a program reading through a pipe sees each line at once.
    std::fflush(stream);
}

ServiceConfig readServiceConfig() {
    TArchivoIni ini;
    ini.LoadFromFile(dataFolder() + QStringLiteral("sonaro.ini"));
    ServiceConfig c;
    // The user name and password are cut to 30 characters.
    c.userName = ini.IniReadString("NombreUsuario", QByteArray()).left(30);
    c.password = ini.IniReadString("Contrasenia", QByteArray()).left(30);
    c.downloadFolder = ini.IniReadString("DirDescargas", QByteArray());
    c.httpProxyHost = QString::fromUtf8(ini.IniReadString("HostProxyHTTP", QByteArray()));
    c.httpProxyPort = portSetting(ini, "PuertoProxyHTTP", "80");
    c.ftpProxyHost = QString::fromUtf8(ini.IniReadString("HostProxyFTP", QByteArray()));
    c.ftpProxyPort = portSetting(ini, "PuertoProxyFTP", "21");
    c.useFtpProxy = ini.IniReadBool("UsarProxy", false);
    c.pickInterface = ini.IniReadBool("MostrarComboTCP", false);
    c.interfaceAddress = ini.IniReadString("InterfazTCP", QByteArray());
    c.notifyDone = ini.IniReadBool("AvisameTermino", true);
    c.serviceHost = hostSetting(ini, "ServidorTrovamesh", ServiceConfig::kDefaultService);
    c.probeHost = hostSetting(ini, "ServidorPrueba", ServiceConfig::kDefaultProbe);
    c.dataFolder = dataFolder();
    return c;
}
