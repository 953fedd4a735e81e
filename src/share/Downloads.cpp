/*
 * Runs the download side of the transfer list over three FTP workers. StartDownload adds a queued
 * row. Rows then move through Procesando, Conectando, Bajando and Completa, set by tick and by the
 * workers' signals, and an error becomes an Offline(n) countdown that leads back to Procesando. A
 * worker's tag holds the ID of the row it serves, or kFreeWorker, and it is the only link from
 * onProgress and onDone back to that row. Every hook is checked before use, so the same code runs
 * with or without a window.
 */
#include "share/Downloads.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "share/DownloadListFile.h"
#include "share/DownloadName.h"
#include "share/DownloadRows.h"
#include "share/DownloadState.h"
#include "share/SearchResult.h"
#include "share/THiloTM.h"
#include "share/TransferText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>

namespace {

const QString kProcesando = QStringLiteral("Procesando...");
const QString kConectando = QStringLiteral("Conectando...");
const QString kBajando = QStringLiteral("Bajando");
const QString kCompleta = QStringLiteral("Completa");
const QString kOffline = QStringLiteral("Offline(%1)");

// The restart point of a partial file: 2048 bytes before its end, so a torn last write is fetched again.
constexpr qint64 kResumeOverlap = 2048;

// Qt's local 8-bit decoding, the inverse of encodeName in localPath, so the path that is checked
// and the one the worker writes name the same file.
QString path(const QByteArray& bytes) { return QFile::decodeName(bytes); }

// The size an entry expects, or -1 when its Bytes column is not a number.
qint64 expectedSize(const DownloadEntry& e) {
    bool ok = false;
    const qint64 size = e.size.toLongLong(&ok);
    // "3456000" gives 3456000. An empty text or "-1" gives -1, which makes onProgress and onDone
    // skip their size comparisons.
    return ok && size >= 0 ? size : -1;
}

// n for "Offline(n)", 0 for any other state.
int offlineCount(const QString& state) {
    if (!state.startsWith(QLatin1String("Offline(")) || !state.endsWith(QLatin1Char(')')))
        return 0;
    // "Offline(12)" has 11 characters, so mid(8, 2) takes "12" between the 8-character prefix and
    // the closing bracket. Text that is not a number gives 0, which tick leaves alone.
    return state.mid(8, state.size() - 9).toInt();
}

} // namespace

Downloads::Downloads(std::array<FtpClient*, 3> workers, DownloadRows& rows, Hooks hooks, QObject* parent)
    : QObject(parent), workers_(workers), rows_(rows), hooks_(std::move(hooks)) {
    // Every worker starts free. Each lambda captures its worker, so a signal tells which of the
    // three it came from.
    for (FtpClient* w : workers_) {
        w->setTag(kFreeWorker);
        connect(w, &FtpClient::progress, this, [this, w](qint64 bytes) { onProgress(*w, bytes); });
        connect(w, &FtpClient::requestDone, this,
                [this, w](FtpClient::Request request, int error) { onDone(*w, request, error); });
    }
}

QString Downloads::unsafeNameState() { return DownloadState::unsafeName(); }

QByteArray Downloads::downloadFolder() const {
    // Without a config hook the folder is empty, so local paths are relative to the current
    // directory.
    QByteArray folder = hooks_.config ? hooks_.config().downloadFolder : QByteArray();
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

// The name travels in Windows-1252; on disk it is written as the file system writes every name.
QByteArray Downloads::localPath(const QString& name) const { return downloadFolder() + QFile::encodeName(name); }

void Downloads::report(const std::function<void(const QString&)>& f, const QString& text) const {
    if (f)
        f(text);
}

bool Downloads::StartDownload(const SearchResult& result) {
    for (int i = 0; i < rows_.entryCount(); ++i) {
        const DownloadEntry e = rows_.entryAt(i);
        // Duplicates are found by name alone among the downloads: the same name from another
        // sharer is still refused.
        if (!e.isUpload() && e.nombre == result.nombre) {
            report(hooks_.info, QStringLiteral("Ya estas bajando el archivo ") + result.nombre + QLatin1Char('.'));
            return false;
        }
    }
    // The plain-name test runs on the Windows-1252 bytes the name travels in. An unsafe name is
    // still added, but in its stopped state, and the existing-file question is skipped, so no file
    // is looked up or removed for it.
    const bool plain = plainDownloadName(toCp1252(result.nombre));
    const QString local = path(localPath(result.nombre));
    if (plain && QFileInfo::exists(local)) {
        const MessageButton answer =
            hooks_.yesNoCancel
                ? hooks_.yesNoCancel(QStringLiteral("El archivo ") + result.nombre +
                                     QStringLiteral(" esta en tu directorio de descargas\r\nPara continuar "
                                                    "descargandolo haz click en Si, para sobreescribirlo elige No, "
                                                    "o Cancelar para abortar."))
                : MessageButton::Yes;
        if (answer == MessageButton::Cancel)
            return false;
        // On No the old file is deleted first. If that fails, raiseError throws and no row is
        // added.
        if (answer == MessageButton::No && !QFile::remove(local))
            raiseError(QStringLiteral("Imposible sobreescribir el archivo, descarga abortada."));
    }
    // Uploads are included because they share the ID space with downloads.
    QByteArrayList ids;
    for (int i = 0; i < rows_.entryCount(); ++i)
        ids.append(QByteArray::number(rows_.entryAt(i).id));
    DownloadEntry e;
    e.id = smallestFreeId(ids);
    // A negative ID means that no ID is free.
    if (e.id < 0)
        raiseError(noFreeIdMessage());
    e.nombre = result.nombre;
    e.pctaje = QStringLiteral("0%");
    e.sizekb = result.sizeText;
    // The row waits for the next tick. An unsafe name gets its stopped state at once, and tick
    // never starts it.
    e.estado = plain ? kProcesando : unsafeNameState();
    e.user = result.usuario;
    e.ip = result.ip;
    e.puerto = result.puerto;
    e.size = result.bytes;
    e.titulo = result.titulo;
    e.autor = result.autor;
    e.tipo = result.tipo;
    rows_.appendEntry(e);
    return true;
}

void Downloads::tick() {
    // The relogin waits for the service with the message loop running: a tick that comes meanwhile is
    // skipped, or the entries would take two steps at once.
    if (ticking_)
        return;
    // The rollback clears ticking_ on every exit, the early return after a failed relogin
    // included.
    const QScopedValueRollback<bool> busy(ticking_, true);
    // With 5-second ticks, 360 ticks give 30 minutes. The counter is reset before the call, so a
    // failing relogin is tried again only after another 360 ticks; that tick then skips the
    // entries.
    if (++ticks_ >= kReloginTicks) {
        ticks_ = 0;
        try {
            if (hooks_.relogin)
                hooks_.relogin();
        } catch (const std::exception& e) {
            report(hooks_.generalError, exceptionText(e));
            return;
        }
    }
    // IDs are copied first because the loop removes rows. Each ID is looked up again and skipped
    // once its row is gone.
    QList<int> ids;
    for (int i = 0; i < rows_.entryCount(); ++i)
        ids.append(rows_.entryAt(i).id);
    for (int id : ids) {
        const int index = rows_.indexOf(id);
        if (index < 0)
            continue;
        const DownloadEntry e = rows_.entryAt(index);
        const QString& state = e.estado;
        if (e.isUpload())
            continue;
        // An empty state means the row found no free worker, so it tries again on every tick.
        if (state == kProcesando || state.isEmpty()) {
            try {
                startEntry(e);
            } catch (const std::exception& ex) {
                report(hooks_.generalError, exceptionText(ex));
            }
        } else if (state.startsWith(QLatin1String("Error"))) {
            // Any error waits out a countdown: Error goes to Offline(5), then on later ticks to
            // Offline(4) down to Offline(1), then to Procesando. The tick after that starts it
            // again.
            rows_.setEntryState(id, kOffline.arg(5));
        } else if (state == kCompleta) {
            // A completed row leaves the list on the first tick after its completion.
            rows_.removeEntry(id);
        } else if (const int n = offlineCount(state); n > 1) {
            rows_.setEntryState(id, kOffline.arg(n - 1));
        } else if (n == 1) {
            rows_.setEntryState(id, kProcesando);
        }
    }
}

FtpClient* Downloads::freeWorker() const {
    // Searches from the last worker down, so with all three free the third is taken.
    for (int i = 2; i >= 0; --i)
        if (workers_[size_t(i)]->tag() == kFreeWorker)
            return workers_[size_t(i)];
    return nullptr;
}

void Downloads::startEntry(const DownloadEntry& e) {
    const QByteArray name = toCp1252(e.nombre);
    // Checked again here because a row loaded from DownLst.dat never passed the check in
    // StartDownload.
    if (!plainDownloadName(name)) {
        rows_.setEntryState(e.id, unsafeNameState());
        return;
    }
    FtpClient* w = freeWorker();
    if (w == nullptr) {
        // No worker is free. The empty state keeps the row queued for the next tick.
        rows_.setEntryState(e.id, QString());
        return;
    }
    rows_.setEntryState(e.id, kConectando);
    w->abort();
    w->setTag(e.id);
    const ServiceConfig c = hooks_.config ? hooks_.config() : ServiceConfig();
    // The connection leaves by the route to the sharer, so PORT names an address the sharer's data connection
    // comes back to as itself; InterfazTCP is only what the service publishes of this member.
    w->setLocalAddress(QHostAddress());
    // A port that is not a number becomes 0.
    const quint16 port = quint16(e.puerto.toUInt());
    if (!c.useFtpProxy) {
        w->setHostName(e.ip);
        w->setPort(port);
        w->setUserName(toCp1252(e.user));
        w->setPassive(false);
    } else {
        // An FTP proxy in the USER user@host form; a sharer off port 21 is named with its port, as such
        // proxies take it, since the proxy cannot know it otherwise.
        QByteArray user = toCp1252(e.user) + '@' + e.ip.toLatin1();
        if (port != 21)
            user += ':' + QByteArray::number(port);
        w->setHostName(c.ftpProxyHost);
        w->setPort(c.ftpProxyPort);
        w->setUserName(user);
        w->setPassive(true);
    }
    // The password is the fixed prefix followed by this member's own user name from the settings.
    w->setPassword(QByteArray(THiloTM::kPasswordPrefix) + c.userName);
    w->setRemoteDirectory("Monton");
    // The remote name carries the exact byte size after ';', for example song.mp3;3456000. The
    // sharer answers 501 when the name or the size does not match.
    w->setRemoteFile(name + ';' + toCp1252(e.size));
    const QByteArray local = localPath(e.nombre);
    w->setLocalFile(local);
    w->setSizeLimit(expectedSize(e));
    // The folder is created on every start, so a folder that was removed or never made does not
    // stop the download.
    QDir().mkpath(path(downloadFolder()));

    qint64 offset = 0;
    const QFileInfo file(path(local));
    if (file.exists()) {
        const qint64 expected = expectedSize(e);
        // A file longer than the whole remote file cannot be resumed, so the user decides. The
        // worker keeps its tag and the row stays in Conectando, which tick does not handle, so
        // nothing else takes either of them while the question is open.
        if (expected >= 0 && file.size() > expected) {
            askAboutLargerFile(e, *w, path(local));
            return;
        }
        // A 10000-byte partial file resumes at 7952. One under 2048 bytes restarts at 0.
        offset = std::max<qint64>(0, file.size() - kResumeOverlap);
    }
    if (hooks_.started)
        hooks_.started(e.id, offset);
    w->get(offset);
}

void Downloads::askAboutLargerFile(const DownloadEntry& e, FtpClient& worker, const QString& local) {
    const QString question =
        QStringLiteral("El archivo ") + local +
        QStringLiteral(
            " ya existe en el directorio de descargas, pero es más grande de lo que deberia.\r\nPara "
            "CANCELAR la descarga haz click en \"Si\", para eliminar el archivo y reiniciar desde cero haz "
            "click en \"No\"\r\n\r\n¿Qué deseas hacer?");
    const int id = e.id;
    const QString name = e.nombre;
    // The answer may come after this object or the worker is gone. QPointer turns both cases into
    // null, which is checked before any use.
    QPointer<Downloads> self(this);
    QPointer<FtpClient> w(&worker);
    const auto answered = [self, w, id, name, local](bool cancel) {
        // Cancelled or not deletable: the entry keeps its worker until the user deletes it. While the
        // question was open the user may have deleted the entry, and its worker may serve another one.
        if (cancel || self == nullptr || w == nullptr || w->tag() != id)
            return;
        const int index = self->rows_.indexOf(id);
        // The name is compared too, because meanwhile the ID may have been freed and given to a
        // new entry.
        if (index < 0 || self->rows_.entryAt(index).nombre != name)
            return;
        if (!QFile::remove(local)) {
            self->report(self->hooks_.error, QStringLiteral("Error al eliminar el archivo ") + local +
                                                 QStringLiteral("\r\n\r\nDescarga cancelada"));
            return;
        }
        if (self->hooks_.started)
            self->hooks_.started(id, 0);
        w->get(0);
    };
    if (hooks_.ask)
        hooks_.ask(question, [answered](bool yes) { answered(yes); });
    else
        answered(!hooks_.confirm || hooks_.confirm(question));
}

void Downloads::onProgress(FtpClient& worker, qint64 bytes) {
    // A signal from a free worker, or for a row that has been deleted, is dropped.
    const int index = worker.tag() == kFreeWorker ? -1 : rows_.indexOf(worker.tag());
    if (index < 0)
        return;
    const DownloadEntry e = rows_.entryAt(index);
    if (e.estado != kBajando)
        rows_.setEntryState(e.id, kBajando);
    const qint64 expected = expectedSize(e);
    if (expected < 0)
        return;
    // An empty file is all there as soon as it starts.
    const qint64 percent = expected > 0 ? bytes * 100 / expected : 100;
    const QString text = QString::number(percent) + QLatin1Char('%');
    if (e.pctaje != text)
        rows_.setEntryProgress(e.id, text);
}

void Downloads::onDone(FtpClient& worker, FtpClient::Request request, int error) {
    // Only transfers matter here; the completion of any other request is ignored.
    if (request != FtpClient::Request::Get && request != FtpClient::Request::RestartGet)
        return;
    const int id = worker.tag();
    const int index = id == kFreeWorker ? -1 : rows_.indexOf(id);
    // The worker is freed before anything else, so every path below leaves it for the next tick.
    worker.setTag(kFreeWorker);
    if (index < 0) {
        report(hooks_.generalError, QStringLiteral("No existe un archivo con el ID especificado.\r\n\r\nEste es un "
                                                   "error interno clase 0, en caso de persistencia contacte a Tervalis"));
        return;
    }
    const DownloadEntry e = rows_.entryAt(index);
    if (error != 0) {
        // A 501 to RETR says the file is gone or its name or size is wrong: asking again cannot help, so the
        // entry stops with that answer. Anything else is retried.
        const bool refused = worker.retrReplyCode() == 501;
        rows_.setEntryState(id,
                            refused ? worker.errorText() : QStringLiteral("Error: ") + worker.errorText());
        worker.abort();
        return;
    }
    // A transfer without a final 226 reply counts as cut off and is retried.
    if (!worker.lastReply().startsWith("226")) {
        rows_.setEntryState(id, QStringLiteral("Error: Conexión abortada remotamente"));
        worker.abort();
        return;
    }
    // A server that says 226 over a short file has not sent it all: the rest comes with the retry.
    const qint64 have = QFileInfo(path(localPath(e.nombre))).size();
    const qint64 expected = expectedSize(e);
    if (expected >= 0 && have < expected) {
        rows_.setEntryState(id, QStringLiteral("Error: Archivo incompleto (%1 de %2 bytes)").arg(have).arg(expected));
        return;
    }
    if (expected >= 0 && have > expected) {
        rows_.setEntryState(id, QStringLiteral("Error: El archivo recibido es mayor que el esperado"));
        return;
    }
    // Reached only when the sizes match, or when the expected size is unknown.
    rows_.setEntryState(id, kCompleta);
    if (hooks_.config && hooks_.config().notifyDone)
        report(hooks_.info, QStringLiteral("Descarga de ") + e.nombre + QStringLiteral(" completa."));
}

void Downloads::deleteEntry(DownloadRows& rows, int id, const std::function<bool(const QString&)>& confirm,
                            const std::array<FtpClient*, 3>& workers) {
    const int index = rows.indexOf(id);
    // Unknown IDs and uploads are left as they are.
    if (index < 0 || rows.entryAt(index).isUpload())
        return;
    if (confirm && !confirm(QStringLiteral("¿En verdad deseas eliminar esta descarga?")))
        return;
    for (FtpClient* w : workers) {
        // The loop stops at the first worker serving this ID, frees it and leaves the partial file
        // on disk.
        if (w != nullptr && w->tag() == id) {
            w->abort();
            w->setTag(kFreeWorker);
            break;
        }
    }
    rows.removeEntry(id);
}

QString Downloads::summary(const DownloadRows& rows, int id) {
    const int index = rows.indexOf(id);
    if (index < 0)
        return {};
    const DownloadEntry e = rows.entryAt(index);
    // A row without a source list, such as an upload, has no summary.
    if (!e.hasSources)
        return {};
    return QStringLiteral("Archivo: ") + e.nombre + QStringLiteral("\r\n% transferido: ") + e.pctaje;
}

void Downloads::LoadDownloadList(DownloadRows& rows, const QString& dataFolder) {
    // Only an empty list is filled, so a second call does not add the entries twice.
    if (rows.entryCount() != 0)
        return;
    for (DownloadEntry e : DownloadListFile::load(dataFolder + QLatin1String(DownloadListFile::kFileName))) {
        rows.appendEntry(e); // its state is empty, unless it had stopped for good
    }
}

void Downloads::SaveDownloadList(const DownloadRows& rows, const QString& dataFolder) {
    QList<DownloadEntry> entries;
    // Every row is passed, uploads included; DownloadListFile::text leaves the uploads out.
    for (int i = 0; i < rows.entryCount(); ++i)
        entries.append(rows.entryAt(i));
    DownloadListFile::save(dataFolder + QLatin1String(DownloadListFile::kFileName), entries);
}
