// sonaro-cd: the CD drives, their tracks and ripping, headless, on the same code as the CD page.
//   sonaro-cd drives
//   sonaro-cd toc [N]            one line a track: "Pista N start length [CD-Text title]"
//   sonaro-cd rip [N] --tracks 1,3 --folder DIR [--quality 0-13] [--artist A] [--album B] [--replace]
//                 [--format mp3|flac] [--offset N] [--verify]
// N is the 0-based drive index (default 0). Exits 0 on success; 1 with the error on standard error otherwise.

#include "cd/CdDrives.h"
#include "cd/CdError.h"
#include "cd/CdHandle.h"
#include "cd/RipBatch.h"
#include "common/Cp1252.h"
#include "common/DataFolder.h"
#include "common/ErrorDJ.h"
#include "common/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <mutex>
#include <set>

namespace {

// Exit code 2 marks bad arguments, apart from 1 for a failed drive or rip.
int usage() {
    std::fputs("usage: sonaro-cd drives\n"
               "       sonaro-cd toc [N]\n"
               "       sonaro-cd rip [N] --tracks 1,3 --folder DIR [--quality 0-13] [--artist A] [--album B] "
               "[--replace]\n"
               "                     [--format mp3|flac] [--offset N] [--verify]\n",
               stderr);
    return 2;
}

void printLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns 1 so that callers can write return fail(...).
int fail(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    return 1;
}

// The drive asked for, or null with the error printed.
const CdDriveInfo* pickDrive(const std::vector<CdDriveInfo>& drives, int index) {
    // An empty drive list and an out-of-range index get different messages.
    if (drives.empty()) {
        fail(QStringLiteral("No hay unidades de CD en el sistema."));
        return nullptr;
    }
    if (index < 0 || index >= static_cast<int>(drives.size())) {
        fail(QStringLiteral("No existe la unidad %1.").arg(index));
        return nullptr;
    }
    return &drives[static_cast<std::size_t>(index)];
}

// The rows of the drive's disc, and its CD-Text album and artist; false with the error printed.
bool readRows(const CdDriveInfo& drive, std::vector<CdRow>& rows, QString* album = nullptr, QString* artist = nullptr) {
    std::unique_ptr<CdHandle> handle = CdHandle::open(drive, CdOpenOptions{});
    if (!handle) {
        fail(QStringLiteral("No pude abrir la unidad.\r\n") + AkripErrorText());
        return false;
    }
    CdToc toc;
    if (!handle->readToc(toc)) {
        fail(QStringLiteral("No hay un disco legible en la unidad."));
        return false;
    }
    if (!handle->close()) {
        fail(QStringLiteral("Error al cerrar la unidad.\r\n\r\n") + AkripErrorText());
        return false;
    }
    rows = audioRows(toc);
    if (album != nullptr)
        *album = toc.album;
    if (artist != nullptr)
        *artist = toc.artist;
    return true;
}

// Prints each row's status words as they change; questions are answered by --replace.
class PrintingListener : public RipListener {
public:
    // rows_ is only a reference, so the vector must outlive the listener; in rip it is declared
    // first.
    PrintingListener(const std::vector<RipRow>& rows, bool replace) : rows_(rows), replace_(replace) {}
    void selectRow(int) override {}
    void status(int row, const QString& text) override {
        std::lock_guard lock(mutex_);
        printLine(rows_[static_cast<std::size_t>(row)].caption + QLatin1Char(' ') + text);
    }
    bool ask(const QString& text) override {
        std::lock_guard lock(mutex_);
        // CRLF becomes a space so the question prints on one line, followed by the answer that
        // --replace decides.
        printLine(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                  (replace_ ? QStringLiteral(" Si") : QStringLiteral(" No")));
        return replace_;
    }
    void message(const QString& text) override {
        std::lock_guard lock(mutex_);
        std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    }

private:
    const std::vector<RipRow>& rows_;
    bool replace_;
    std::mutex mutex_;
};

// Parses the options, reads the disc, marks the requested tracks, then runs one RipBatch and
// judges the result by the checked rows.
int rip(const CdDriveInfo& drive, const QStringList& args) {
    QString folder;
    std::set<int> tracks;
    int quality = 8;
    QString artist, album;
    bool replace = false;
    RipFormat format = RipFormat::Mp3;
    int offset = 0;
    bool verify = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The two bare flags are accepted even as the last argument. Any other argument in last
        // place lacks its value and gives usage, as does an unknown option.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--replace")) {
            replace = true;
        } else if (a == QLatin1String("--verify")) {
            verify = true;
        } else if (!hasValue) {
            return usage();
        } else if (a == QLatin1String("--tracks")) {
            // Empty pieces are skipped and the set drops duplicates: "1,,3,3" gives {1, 3}. A bare
            // "," yields no tracks and fails the check after the loop.
            for (const QString& t : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                tracks.insert(t.toInt(&ok));
                if (!ok)
                    return usage();
            }
        } else if (a == QLatin1String("--folder")) {
            folder = args[++i];
        } else if (a == QLatin1String("--quality")) {
            bool ok = false;
            quality = args[++i].toInt(&ok);
            if (!ok || quality < 0 || quality > 13)
                return usage();
        } else if (a == QLatin1String("--format")) {
            const QString f = args[++i];
            if (f != QLatin1String("mp3") && f != QLatin1String("flac"))
                return usage();
            format = f == QLatin1String("flac") ? RipFormat::Flac : RipFormat::Mp3;
        } else if (a == QLatin1String("--offset")) {
            bool ok = false;
            offset = args[++i].toInt(&ok);
            if (!ok || offset < -3000 || offset > 3000)
                return usage();
        } else if (a == QLatin1String("--artist")) {
            artist = args[++i];
        } else if (a == QLatin1String("--album")) {
            album = args[++i];
        } else {
            return usage();
        }
    }
    if (folder.isEmpty() || tracks.empty())
        return usage();
    std::vector<CdRow> disc;
    QString discAlbum, discArtist;
    if (!readRows(drive, disc, &discAlbum, &discArtist))
        return 1;
    // Without --artist or --album the disc's CD-Text stands in, as on the CD page.
    if (artist.isEmpty())
        artist = discArtist;
    if (album.isEmpty())
        album = discAlbum;
    std::vector<RipRow> rows;
    for (const CdRow& r : disc) {
        // Each disc row is checked when its track was asked for. Erasing the matched numbers
        // leaves only tracks the disc lacks.
        rows.push_back(RipRow{rowCaption(r), r.start, r.length, tracks.count(r.track) > 0, r.track});
        tracks.erase(r.track);
    }
    if (!tracks.empty())
        return fail(QStringLiteral("El disco no tiene la pista %1.").arg(*tracks.begin()));

    RipSettings settings;
    settings.drive = drive;
    // An absolute path with a trailing separator, so file names can be appended directly.
    settings.folder = withTrailingSeparator(QDir(folder).absolutePath());
    settings.scratch = dataFolder() + QStringLiteral("Swap.dat");
    settings.calidad = quality;
    // The tags get Cp1252 text cut to 30 characters, while artistName and albumName keep the full
    // text.
    settings.artist = toCp1252(artist).left(30);
    settings.album = toCp1252(album).left(30);
    settings.artistName = artist;
    settings.albumName = album;
    settings.format = format;
    settings.offset = offset;
    settings.verify = verify;
    try {
        RipBatch::prepareFolder(settings.folder);
        PrintingListener listener(rows, replace);
        RipBatch batch(settings, rows, listener);
        batch.run();
        // Only checked rows matter: any one not ending Ok makes the exit 1.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].checked && batch.ends()[i] != RowEnd::Ok)
                return 1;
    } catch (const std::exception& e) {
        return fail(exceptionText(e));
    }
    return 0;
}

} // namespace

// The version check runs before QCoreApplication is built.
int main(int argc, char** argv) {
    if (printVersionWhenAsked(argc, argv, "sonaro-cd"))
        return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    int index = 0;
    // An optional drive index comes after the command unless the next word starts with "--". For
    // drives no index is taken, and any extra words are ignored.
    if (command != QLatin1String("drives") && !args.isEmpty() && !args.first().startsWith(QLatin1String("--"))) {
        bool ok = false;
        index = args.takeFirst().toInt(&ok);
        if (!ok)
            return usage();
    }
    // The drive list is fetched for every command, before the command name is checked.
    const std::vector<CdDriveInfo> drives = GetCDList();
    if (command == QLatin1String("drives")) {
        for (const CdDriveInfo& d : drives)
            printLine(driveCaption(d));
        return 0;
    }
    if (command != QLatin1String("toc") && command != QLatin1String("rip"))
        return usage();
    const CdDriveInfo* drive = pickDrive(drives, index);
    if (drive == nullptr)
        return 1;
    if (command == QLatin1String("rip"))
        return rip(*drive, args);
    // toc takes nothing after the optional index.
    if (!args.isEmpty())
        return usage();
    std::vector<CdRow> rows;
    if (!readRows(*drive, rows))
        return 1;
    for (const CdRow& r : rows) {
        // For example, "Pista 3 start length", with the CD-Text title appended only when the disc
        // has one.
        QString line = QStringLiteral("Pista %1 %2 %3").arg(r.track).arg(r.start).arg(r.length);
        if (!r.title.isEmpty())
            line += QLatin1Char(' ') + r.title;
        printLine(line);
    }
    return 0;
}
