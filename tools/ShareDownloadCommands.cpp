/*
 * Runs the search and get commands of the share tool and wires downloads for the online mode.
 * search posts the trimmed text, checks that the reply came from busca.php itself, and parses each
 * reply line into a SearchResult. get reuses search, then hands the results to a Downloads
 * scheduler built over three FtpClient workers and a TransferTable. It then ticks the scheduler
 * from a timer inside the event loop until the table is empty or a termination signal arrives. The
 * hooks built here print every message and answer every question yes, and logTransfers and
 * attachDownloads reuse them for the table watcher and the long-running service.
 */
#include "ShareDownloadCommands.h"

#include "ShareToolSupport.h"

#include "common/Cp1252.h"
#include "common/DataFolder.h"
#include "common/ErrorDJ.h"
#include "common/TerminationSignals.h"
#include "net/FtpClient.h"
#include "share/DownloadName.h"
#include "share/DownloadState.h"
#include "share/Downloads.h"
#include "share/SearchResult.h"
#include "share/SearchText.h"
#include "share/THiloTM.h"
#include "share/TransferTable.h"
#include "share/TransferText.h"
#include "share/TrovameshClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <stdexcept>

namespace {

// Exit code 2 marks a usage error, so scripts can tell it from 1, a failed search or download.
int usage() {
    std::fputs("usage: sonaro-share search TEXT\n"
               "       sonaro-share get TEXT [--first] [--tick-ms N]\n",
               stderr);
    return 2;
}

// Errors go to standard error and info to standard output, an empty status is dropped, and a URL
// is printed rather than opened.
ServiceMessages printedMessages() {
    ServiceMessages m;
    m.error = [](const QString& text) { printLine(text, stderr); };
    m.info = [](const QString& text) { printLine(text); };
    m.status = [](const QString& text) {
        if (!text.isEmpty())
            printLine(text);
    };
    m.openUrl = [](const QUrl& url) { printLine(QStringLiteral("Visita ") + url.toString()); };
    return m;
}

// Posts the search to busca.php at the service's address; 0 with the results, or 1 after printing why not.
int search(const ServiceConfig& config, const QString& text, QList<SearchResult>& results) {
    // Trimming happens once here, so the check and the posted body use the same text.
    const QString trimmed = text.trimmed();
    const QString problem = searchTextProblem(trimmed);
    if (!problem.isEmpty()) {
        printLine(problem, stderr);
        return 1;
    }
    TrovameshClient client(config, printedMessages());
    // Worked out before the post so that it can be compared with the address the answer actually
    // came from.
    const QUrl requested = client.serviceBase().resolved(QUrl(QStringLiteral("busca.php")));
    const PostResult answer = client.post("busca.php", searchBody(config.userName, trimmed));
    // A non-zero status means the post itself failed, and its message is printed after " Error:".
    if (answer.status != 0) {
        printLine(QStringLiteral(" Error:") + answer.message, stderr);
        return 1;
    }
    const QList<QByteArray> lines = SearchResult::replyLines(answer.reply);
    // An empty reply counts as success with no results; getCommand still exits 1 because the list
    // is empty.
    if (lines.isEmpty()) {
        printLine(QStringLiteral(" La busqueda no produjo resultados."));
        return 0;
    }
    // A service that sends the search elsewhere has no busca.php: whatever page answered is no result list.
    if (answer.location != requested) {
        printLine(QStringLiteral(" El archivo busca.php no se encontró."), stderr);
        return 1;
    }
    for (const QByteArray& line : lines) {
        try {
            results.append(SearchResult::fromReplyLine(line));
        } catch (const std::invalid_argument& e) {
            printLine(QString::fromUtf8(e.what()), stderr); // that row alone is left out
        }
    }
    return 0;
}

// Tab-separated in a fixed order: name, size text, user, ip:port, bytes, title, author, type.
void printResult(const SearchResult& r) {
    printLine(QStringList{r.nombre, r.sizeText, r.usuario, r.ip + QLatin1Char(':') + r.puerto, r.bytes, r.titulo,
                          r.autor, r.tipo}
                  .join(QLatin1Char('\t')));
}

// Empty when the id is no longer in the table, for instance after tick has removed it.
QString nameOf(const TransferTable& table, int id) {
    const int index = table.indexOf(id);
    return index < 0 ? QString() : table.entryAt(index).nombre;
}

// The table is captured by reference in started, so it must outlive every Downloads given these
// hooks.
Downloads::Hooks printedHooks(const TransferTable& table) {
    Downloads::Hooks hooks;
    hooks.info = [](const QString& text) { printLine(text); };
    hooks.error = [](const QString& text) { printLine(text, stderr); };
    hooks.generalError = hooks.error;
    // Headless, an existing file is resumed and a larger one is left alone.
    hooks.yesNoCancel = [](const QString& question) {
        printLine(question + QStringLiteral(" Si"), stderr);
        return MessageButton::Yes;
    };
    hooks.confirm = [](const QString& question) {
        printLine(question + QStringLiteral(" Si"), stderr);
        return true;
    };
    hooks.started = [&table](int id, qint64 offset) {
        printLine(QStringLiteral("Bajando %1 desde el byte %2").arg(nameOf(table, id)).arg(offset));
    };
    return hooks;
}

// The words of the search text and the options of get.
struct GetOptions {
    QString text;
    bool first = false;
    // Milliseconds between scheduler ticks; parseGet accepts only 10 to 600000.
    int tickMs = 5000;
};

// Flags may sit anywhere among the words. A trailing --tick-ms with no value falls to the else
// branch and becomes a search word: ["foo", "--tick-ms"] gives text "foo --tick-ms". Returns false
// when a tick value is bad or no words remain.
bool parseGet(const QStringList& args, GetOptions& o) {
    QStringList words;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--first")) {
            o.first = true;
        } else if (args[i] == QLatin1String("--tick-ms") && i + 1 < args.size()) {
            bool ok = false;
            o.tickMs = args[++i].toInt(&ok);
            if (!ok || o.tickMs < 10 || o.tickMs > 600000)
                return false;
        } else {
            words.append(args[i]);
        }
    }
    o.text = words.join(QLatin1Char(' '));
    return !words.isEmpty();
}

} // namespace

int searchCommand(const QStringList& args) {
    if (args.isEmpty())
        return usage();
    QList<SearchResult> results;
    // Results are printed only when search returns 0, because every path that returns 1 does so
    // before appending any.
    const int rc = search(readServiceConfig(), args.join(QLatin1Char(' ')), results);
    for (const SearchResult& r : results)
        printResult(r);
    return rc;
}

int getCommand(const QStringList& args) {
    GetOptions options;
    if (!parseGet(args, options))
        return usage();
    const ServiceConfig config = readServiceConfig();
    // Checked before searching, so nothing is posted when there is nowhere to save.
    if (config.downloadFolder.isEmpty()) {
        printLine(QStringLiteral("No has definido un directorio de descargas."), stderr);
        return 1;
    }
    QList<SearchResult> results;
    if (const int rc = search(config, options.text, results); rc != 0 || results.isEmpty())
        return 1;
    if (options.first)
        results = results.mid(0, 1);

    TransferTable table;
    logTransfers(table);
    // The workers are declared before downloads, so they are destroyed after it and the raw
    // pointers it holds stay valid for its whole life.
    std::array<std::unique_ptr<FtpClient>, 3> workers;
    for (auto& w : workers) {
        w = std::make_unique<FtpClient>();
        w->setTimeout(40000);
    }
    Downloads::Hooks hooks = printedHooks(table);
    // This captures the local config by reference, which lives until getCommand returns.
    hooks.config = [&config] { return config; };
    Downloads downloads({workers[0].get(), workers[1].get(), workers[2].get()}, table, hooks);

    int failures = 0;
    for (const SearchResult& r : results) {
        printResult(r);
        const QFileInfo local(QFile::decodeName(downloads.downloadFolder()) + r.nombre);
        // A plain name with a larger local file is skipped and counted as a failure; for example,
        // 5,000,000 bytes on disk against 4,000,000 in the result.
        if (plainDownloadName(toCp1252(r.nombre)) && local.exists() && local.size() > r.bytes.toLongLong()) {
            printLine(QStringLiteral("%1 ya existe y es más grande que el de la busqueda: no se baja.")
                          .arg(local.filePath()), stderr);
            ++failures;
            continue;
        }
        try {
            // A throw stops queuing the remaining results, but downloads already started keep
            // being ticked below.
            downloads.StartDownload(r);
        } catch (const std::exception& e) {
            printLine(exceptionText(e), stderr);
            ++failures;
            break;
        }
    }

    bool interrupted = false;
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, qApp, [&] {
        interrupted = true;
        QCoreApplication::quit();
    });
    // The loop walks backwards because removeEntry shifts the indices of later entries.
    const auto tick = [&] {
        downloads.tick();
        // A refused name or file never starts again: it is a failure, not a wait.
        for (int i = table.entryCount() - 1; i >= 0; --i) {
            if (DownloadState::stopped(table.entryAt(i).estado)) {
                ++failures;
                table.removeEntry(table.entryAt(i).id);
            }
        }
        // The first tick runs before exec, and a quit made then does not stop a later exec, which
        // is why exec is entered only while entries remain.
        if (table.entryCount() == 0)
            QCoreApplication::quit();
    };
    QTimer timer;
    timer.setInterval(options.tickMs);
    QObject::connect(&timer, &QTimer::timeout, tick);
    tick();
    if (table.entryCount() > 0) {
        timer.start();
        QCoreApplication::exec();
    }
    // Exit 0 only when nothing failed, no signal arrived and the table emptied.
    return failures == 0 && !interrupted && table.entryCount() == 0 ? 0 : 1;
}

void logTransfers(TransferTable& table) {
    // Uploads and entries without sources print only their start and end; downloads print when
    // added and on every state change, with "en espera" while the state is empty.
    table.watcher = [](TransferTable::Change change, const DownloadEntry& e) {
        if (e.isUpload() || !e.hasSources) {
            if (change == TransferTable::Change::Added)
                printLine(QStringLiteral("Transmitiendo %1 (%2) a %3").arg(e.nombre, e.sizekb, e.user));
            else if (change == TransferTable::Change::Removed)
                printLine(QStringLiteral("Fin de %1").arg(e.nombre));
            return;
        }
        if (change == TransferTable::Change::Added || change == TransferTable::Change::State)
            printLine(QStringLiteral("%1: %2").arg(e.nombre, e.estado.isEmpty() ? QStringLiteral("en espera") : e.estado));
    };
}

std::unique_ptr<Downloads> attachDownloads(THiloTM& service, TrovameshClient& client, TransferTable& table) {
    // Adds relogin to the printed hooks and uses the service's own three workers. The service
    // timer drives tick, so the returned object must be kept, and service and client must outlive
    // it.
    Downloads::Hooks hooks = printedHooks(table);
    hooks.config = [&client] { return client.config(); };
    hooks.relogin = [&client] { client.Relogin(); };
    auto downloads = std::make_unique<Downloads>(
        std::array<FtpClient*, 3>{&service.worker(0), &service.worker(1), &service.worker(2)}, table, hooks);
    // The saved download list is loaded from the data folder before the first tick can run.
    downloads->LoadDownloadList(client.config().dataFolder);
    QObject::connect(&service.timer(), &QTimer::timeout, downloads.get(), &Downloads::tick);
    return downloads;
}
