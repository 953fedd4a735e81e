// sonaro-share: the sharing side of the program, headless, on the program's own data folder and settings.
//   sonaro-share scan                 rebuild SrdFiles.dat from DirsComp.dat and print how many files it shares
//   sonaro-share serve [--port N]     run the file server alone until SIGINT or SIGTERM
// Exits 0 on success, 1 with the error text on standard error otherwise, 2 for a wrong command line.

#include "common/DataFolder.h"
#include "common/ErrorDJ.h"
#include "common/TArchivoIni.h"
#include "share/ScanSharedFolders.h"
#include "share/THiloTM.h"
#include "share/TransferText.h"
#include "share/UploadRows.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: sonaro-share scan\n"
               "       sonaro-share serve [--port N]\n",
               stderr);
    return 2;
}

void printLine(const QString& line, FILE* stream = stdout) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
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
                      .arg(QFile::decodeName(name), sizeText(size), QString::fromLatin1(nickname)));
        return id;
    }
    void setUploadProgress(int, int) override {}
    void removeUpload(int id) override {
        printLine(QStringLiteral("Fin de %1").arg(QFile::decodeName(names_[id])));
        ids_.erase(id);
        names_.erase(id);
    }

private:
    std::set<int> ids_;
    std::map<int, QByteArray> names_;
};

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

int scan() {
    const int files = ScanSharedFolders(dataFolder());
    if (files < 0) {
        printLine(QStringLiteral("No hay directorios compartidos: falta ") + dataFolder() +
                      QStringLiteral("DirsComp.dat"),
                  stderr);
        return 1;
    }
    printLine(QStringLiteral("%1 archivos compartidos").arg(files));
    return 0;
}

int serve(const QStringList& args) {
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

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    service.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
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
    } catch (const std::exception& e) {
        printLine(exceptionText(e), stderr);
        return 1;
    }
    return usage();
}
