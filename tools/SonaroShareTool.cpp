// sonaro-share: the sharing side of the program, headless, on the program's own data folder and settings.
//   sonaro-share scan                 rebuild SrdFiles.dat from DirsComp.dat and print how many files it shares
//   sonaro-share serve [--port N]     run the file server alone until SIGINT or SIGTERM
//   sonaro-share online [--password-stdin]
//                                     go online as the service button does, serve and log in again every
//                                     30 minutes until SIGINT or SIGTERM, then log out; downloads the
//                                     entries of DownLst.dat meanwhile and saves it at the end
//   sonaro-share search TEXT          search the community and print one result per line
//   sonaro-share get TEXT [--first] [--tick-ms N]
//                                     search and download every result (or the first) into DirDescargas,
//                                     resuming partial files and retrying failed ones; exit 0 when all are complete
// Exits 0 on success, 1 with the error text on standard error otherwise, 2 for a wrong command line.

#include "ShareDownloadCommands.h"
#include "ShareToolSupport.h"

#include "common/Cp1252.h"
#include "common/DataFolder.h"
#include "common/ErrorDJ.h"
#include "common/TArchivoIni.h"
#include "common/TerminationSignals.h"
#include "common/Version.h"
#include "share/Downloads.h"
#include "share/ScanSharedFolders.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshConnect.h"
#include "share/TransferTable.h"
#include "share/TransferText.h"
#include "share/UploadRows.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <set>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: sonaro-share scan\n"
               "       sonaro-share serve [--port N]\n"
               "       sonaro-share online [--password-stdin]\n"
               "       sonaro-share search TEXT\n"
               "       sonaro-share get TEXT [--first] [--tick-ms N]\n",
               stderr);
    return 2;
}

// The settings this tool needs, read as the program reads them.
struct ShareSettings {
    QByteArray userName;
    int firstPort = 21;
};

ShareSettings readSettings() {
    TArchivoIni ini;
    ini.LoadFromFile(dataFolder() + QStringLiteral("sonaro.ini"));
    ShareSettings s;
    s.userName = ini.IniReadString("NombreUsuario", QByteArray()).left(30);
    s.firstPort = ini.IniReadInteger("PuertoServidor", 21);
    if (s.firstPort < 1 || s.firstPort > 65535)
        s.firstPort = 21;
    return s;
}

// Uploads as lines on standard output.
class UploadLog : public UploadRows {
public:
    int addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) override {
        int id = 0;
        while (ids_.count(id) != 0)
            ++id;
        ids_.insert(id);
        names_[id] = name;
        printLine(QStringLiteral("Transmitiendo %1 (%2) a %3")
                      .arg(fromCp1252(name), sizeText(size), fromCp1252(nickname)));
        return id;
    }
    void setUploadProgress(int, int) override {}
    void removeUpload(int id) override {
        printLine(QStringLiteral("Fin de %1").arg(fromCp1252(names_[id])));
        ids_.erase(id);
        names_.erase(id);
    }

private:
    std::set<int> ids_;
    std::map<int, QByteArray> names_;
};

// Runs the event loop until SIGINT or SIGTERM.
int runUntilSignal() {
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return 0;
}

int online(const QStringList& args) {
    // A stop that comes during the login waits for the event loop, and still logs out.
    TerminationSignals::catchNow();
    ServiceConfig config = readServiceConfig();
    for (const QString& arg : args) {
        if (arg != QLatin1String("--password-stdin"))
            return usage();
        // The keyring belongs to the desktop session; a headless run takes the password from its input.
        char line[256] = {};
        if (std::fgets(line, sizeof line, stdin) != nullptr)
            // Typed in the terminal's code; the settings hold Windows-1252.
            config.password = toCp1252(QString::fromLocal8Bit(QByteArray(line).trimmed())).left(30);
    }
    const QString missing = missingServiceSettings(config);
    if (!missing.isEmpty()) {
        printLine(missing, stderr);
        return 1;
    }

    TransferTable transfers; // uploads and downloads share one list and its IDs
    logTransfers(transfers);
    THiloTM::Setup setup;
    setup.dataFolder = dataFolder();
    setup.userName = [&] { return config.userName; };
    const ShareSettings share = readSettings();
    setup.firstPort = [&] { return share.firstPort; };
    setup.uploads = &transfers;
    setup.status = [](const QString& text) {
        if (!text.isEmpty())
            printLine(text);
    };
    setup.confirm = [](const QString& question) {
        printLine(question + QStringLiteral(" Si"), stderr);
        return true;
    };
    THiloTM service(setup);

    ServiceMessages messages;
    messages.error = [](const QString& text) { printLine(text, stderr); };
    messages.info = [](const QString& text) { printLine(text); };
    messages.status = setup.status;
    messages.openUrl = [](const QUrl& url) { printLine(QStringLiteral("Visita ") + url.toString()); };
    TrovameshClient client(config, messages);
    client.onLoggedIn = [&service] { service.timer().start(); };
    client.onLoggedOut = [&service] { service.timer().stop(); };
    const std::unique_ptr<Downloads> downloads = attachDownloads(service, client, transfers);

    ConnectHooks hooks;
    hooks.status = setup.status;
    hooks.error = messages.error;
    hooks.generalError = messages.error;
    if (!connectToService(client, service, hooks)) {
        service.Stop();
        return 1;
    }
    printLine(QStringLiteral("En Trovamesh como %1, sirviendo en el puerto %2")
                  .arg(fromCp1252(config.userName))
                  .arg(service.server().port()));
    const int rc = runUntilSignal();
    auto notice = std::make_shared<ServiceNotice>();
    if (service.Stop(client.beginLogout(notice)))
        client.show(*notice);
    else
        printLine(QStringLiteral("El servicio no contestó a la salida"), stderr);
    downloads->SaveDownloadList(dataFolder());
    printLine(QStringLiteral("Fuera de Trovamesh"));
    return rc;
}

int scan() {
    int leftOut = 0;
    const int files = ScanSharedFolders(dataFolder(), {}, &leftOut);
    if (files < 0) {
        printLine(QStringLiteral("No hay directorios compartidos: falta ") + dataFolder() +
                      QStringLiteral("DirsComp.dat"),
                  stderr);
        return 1;
    }
    printLine(QStringLiteral("%1 archivos compartidos").arg(files));
    if (leftOut > 0)
        printLine(leftOutNote(leftOut));
    return 0;
}

int serve(const QStringList& args) {
    TerminationSignals::catchNow();
    ShareSettings settings = readSettings();
    bool explicitPort = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            settings.firstPort = args[++i].toInt(&ok);
            if (!ok || settings.firstPort < 0 || settings.firstPort > 65535)
                return usage();
            explicitPort = true;
        } else {
            return usage();
        }
    }
    if (settings.userName.isEmpty())
        printLine(QStringLiteral("Aviso: NombreUsuario no está definido en sonaro.ini; nadie podrá entrar."), stderr);

    UploadLog uploads;
    THiloTM::Setup setup;
    setup.dataFolder = dataFolder();
    setup.userName = [&] { return settings.userName; };
    setup.firstPort = [&] { return settings.firstPort; };
    setup.uploads = &uploads;
    // A port named on the command line is that port or nothing; the setting's series moves on as the
    // program does when its user answers Yes.
    setup.confirm = [explicitPort](const QString& question) {
        printLine(question + (explicitPort ? QStringLiteral(" No") : QStringLiteral(" Si")), stderr);
        return !explicitPort;
    };
    THiloTM service(setup);
    const quint16 port = service.StartServer();
    printLine(QStringLiteral("Escuchando en el puerto %1").arg(port));

    const int rc = runUntilSignal();
    service.Stop();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    if (printVersionWhenAsked(argc, argv, "sonaro-share"))
        return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("scan") && args.isEmpty())
            return scan();
        if (command == QLatin1String("serve"))
            return serve(args);
        if (command == QLatin1String("online"))
            return online(args);
        if (command == QLatin1String("search"))
            return searchCommand(args);
        if (command == QLatin1String("get"))
            return getCommand(args);
    } catch (const std::exception& e) {
        printLine(exceptionText(e), stderr);
        return 1;
    }
    return usage();
}
