/*
 * Builds a downloading member for tests. An application object comes first. Then "juan"'s config
 * points at a descargas folder in a temporary home, three FTP workers get 10 s timeouts, and a
 * Downloads scheduler is given hooks that read the current config and record every message,
 * question and start in the rig's public fields. The hooks read yesAnswer, threeWayAnswer,
 * reloginFails and config at call time, so tests change them between calls. tickUntilEmpty drives
 * the scheduler by hand in place of a timer.
 */
#include "DownloadRig.h"

#include "common/ErrorDJ.h"
#include "net/NetTestSupport.h"
#include "share/TransferText.h"

#include <QElapsedTimer>
#include <QFile>

// As the first member, this runs ensureApplication before the transfer list, a widget, is
// constructed.
DownloadRig::Application::Application() { ensureApplication(); }

DownloadRig::DownloadRig() {
    config.userName = "juan";
    config.downloadFolder = QFile::encodeName(folder());
    config.interfaceAddress = "127.0.0.1";
    for (auto& w : workers) {
        w = std::make_unique<FtpClient>();
        w->setTimeout(10000);
    }
    Downloads::Hooks hooks;
    // The config is copied at each call, so changes a test makes to rig.config after construction
    // still take effect.
    hooks.config = [this] { return config; };
    hooks.info = [this](const QString& t) { infos.append(t); };
    hooks.error = [this](const QString& t) { errors.append(t); };
    hooks.generalError = [this](const QString& t) { general.append(t); };
    hooks.confirm = [this](const QString& q) {
        questions.append(q);
        return yesAnswer;
    };
    hooks.yesNoCancel = [this](const QString& q) {
        questions.append(q);
        return threeWayAnswer;
    };
    hooks.relogin = [this] {
        ++relogins;
        // With reloginFails set, the hook raises the service's wrong-password error. The relogin
        // test then expects that text in general.
        if (reloginFails)
            raiseError(QStringLiteral("Ha ocurrido un error al comunicarme con el servidor: Contraseña incorrecta."));
    };
    hooks.started = [this](int id, qint64 offset) { starts.append({id, offset}); };
    // The scheduler gets raw pointers while the rig keeps ownership. downloads is declared last,
    // so it is destroyed before the workers it uses.
    downloads = std::make_unique<Downloads>(
        std::array<FtpClient*, 3>{workers[0].get(), workers[1].get(), workers[2].get()}, list, hooks);
}

SearchResult DownloadRig::result(const QString& name, qint64 bytes, quint16 port) {
    SearchResult r;
    r.nombre = name;
    r.bytes = QString::number(bytes);
    r.sizeText = sizeText(bytes);
    r.usuario = QStringLiteral("pepe");
    r.ip = QStringLiteral("127.0.0.1");
    r.puerto = QString::number(port);
    r.titulo = QStringLiteral("Título de ") + name;
    r.autor = QStringLiteral("Autor");
    r.tipo = QStringLiteral("MPEG 1 Layer 3");
    return r;
}

QStringList DownloadRig::states() const {
    QStringList s;
    for (int i = 0; i < list.entryCount(); ++i)
        s.append(state(i));
    return s;
}

bool DownloadRig::tickUntilEmpty(int ms) {
    QElapsedTimer clock;
    clock.start();
    // The count drops only when a tick removes completed entries, so each pass must tick.
    while (list.entryCount() > 0) {
        if (clock.elapsed() > ms)
            return false;
        downloads->tick();
        // A predicate that is never true makes waitUntil just run the event loop for 30 ms,
        // letting the workers' sockets progress between ticks.
        waitUntil([] { return false; }, 30);
    }
    return true;
}
