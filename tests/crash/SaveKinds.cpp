/*
 * Builds the table of save kinds that the crash and full-disk tests walk through: each entry pairs
 * one real save routine of the program with a reader that turns the written files into comparable
 * bytes. saveKinds() assembles the list once, in a function-local static, and findSaveKind looks
 * an entry up by its name. The helpers below make the inputs a save works on (songs, shared
 * folders, source sounds, a scratch WAV), perform one save of content 0 or 1, and read the result
 * back. Equal reader results mean the same version on disk. A failing save throws
 * std::runtime_error carrying the text the user would see.
 */
#include "crash/SaveKinds.h"

#include "app/SaveSettings.h"
#include "app/SonaroSettings.h"
#include "cd/EncodeWavToMp3.h"
#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/TArchivoIni.h"
#include "engine/SndfileSource.h"
#include "engine/TXAPlayer.h"
#include "library/PlaylistRecords.h"
#include "library/TmCancion.h"
#include "share/DownloadListFile.h"
#include "share/Downloads.h"
#include "share/ScanSharedFolders.h"
#include "share/SharedFolders.h"
#include "share/TransferTable.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <stdexcept>

namespace {

// A file that cannot be read comes back as the literal "(missing)", so an absent file compares
// unequal to any written version rather than as empty bytes.
QByteArray fileBytes(const QString& path) {
    const FileContents file = readWholeFile(path);
    return file.ok ? file.bytes : QByteArray("(missing)");
}

// Throws on a failed open or a short write, so a fixture that cannot be laid down stops the run
// instead of leaving a partial input behind.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

// The two decks' lists of content 0 or 1, big enough that a write takes a while.
QList<PlaylistRecord> playlist(int deck, int content) {
    QList<PlaylistRecord> records;
    // Record counts scale with the deck: deck 1 gets 10 or 15 records and deck 2 gets 20 or 30.
    const int count = (content == 0 ? 10 : 15) * deck; // the files grow in the order they are written
    // Path, title and the third field (i*7+content) all carry the content number, so no record of
    // content 0 equals one of content 1; deck 2, i=3, content 1 gives
    // "/musica/deck2/cancion3-1.mp3" and 22.
    for (int i = 0; i < count; ++i)
        records.append({QStringLiteral("/musica/deck%1/cancion%2-%3.mp3").arg(deck).arg(i).arg(content).toUtf8(),
                        QStringLiteral("Cancion %1 version %2").arg(i).arg(content).toUtf8(), i * 7 + content});
    return records;
}

// The save routine of closing time: both lists, then sonaro.ini, with notes the program keeps unread.
void saveConfiguration(const QString& dir, int content) {
    // Loads the current sonaro.ini so that saveSettings writes over what the last round left, as
    // closing time does.
    TArchivoIni ini;
    ini.LoadFromFile(dir + QStringLiteral("sonaro.ini"));
    // 300 keys, Nota000 to Nota299, with 40 or 90 characters each: about 12000 versus 27000 bytes
    // of values, so content 1 gives a clearly longer file.
    for (int i = 0; i < 300; ++i)
        ini.IniWriteString(QStringLiteral("Nota%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1(),
                           content == 0 ? QByteArray(40, 'a') : QByteArray(90, 'b'));
    SonaroSettings settings;
    // X and DirRip differ between contents so that readConfiguration tells the two versions apart.
    settings.X = content == 0 ? 11 : 222;
    settings.DirRip = content == 0 ? "/musica/rip/" : "/otra/carpeta/rip/";
    PlaylistWriters writers;
    // The writers capture dir and content by reference; saveSettings calls them before it returns,
    // while both are still alive.
    writers.deck1 = [&] { writeRecordFile(dir + QStringLiteral("PList1.dat"), playlist(1, content)); };
    writers.deck2 = [&] { writeRecordFile(dir + QStringLiteral("PList2.dat"), playlist(2, content)); };
    saveSettings(ini, settings, writers, dir + QStringLiteral("sonaro.ini"));
}

QByteArray readConfiguration(const QString& dir) {
    TArchivoIni ini;
    // Compares the ini as the program parsed and re-serialised it, through toBytes, rather than as
    // raw file bytes.
    if (!ini.LoadFromFile(dir + QStringLiteral("sonaro.ini")))
        return "(missing)";
    return ini.toBytes();
}

// Each list on its own: a kill between the two writes leaves one new and one old list, each whole.
std::function<QByteArray(const QString&)> readPlaylist(const QString& name) {
    // name is captured by value because the returned reader outlives this call.
    return [name](const QString& dir) { return recordsToBytes(readRecordFile(dir + name)); };
}

// VirtIDs.dat only grows: each save adds the next edited title, so a whole file is records 0..n-1.
QByteArray virtIdName(int i) { return "cancion" + QByteArray::number(i) + ".mp3"; }

// The number of whole records present is the index of the next one; with three records the save
// appends "cancion3.mp3". Content is ignored because this file only ever grows.
void appendNextVirtId(const QString& dir, int) {
    const int next = static_cast<int>(readRecordFile(virtIdsPath(dir)).size());
    // 200 dots lengthen each record's title so the append takes longer.
    appendVirtId(dir, virtIdName(next), "Titulo editado numero " + QByteArray::number(next) + QByteArray(200, '.'));
}

QByteArray readVirtIds(const QString& dir) {
    const FileContents file = readWholeFile(virtIdsPath(dir));
    // A length that is not a multiple of kRecordSize means a kill stopped a record half-written;
    // this is checked on the raw bytes before the records are parsed.
    if (file.ok && file.bytes.size() % kRecordSize != 0)
        return "a record cut short";
    const QList<PlaylistRecord> records = readRecordFile(virtIdsPath(dir));
    // Record i must be named cancion<i>.mp3, so a lost or misplaced record is reported with its
    // index and path.
    for (int i = 0; i < records.size(); ++i)
        if (records[i].path != virtIdName(i))
            return "record " + QByteArray::number(i) + " is " + records[i].path;
    return "whole records, in order";
}

QByteArrayList folderList(int content) {
    QByteArrayList folders;
    // 400 or 250 folders, each path carrying the content number, so the two lists differ in both
    // length and text.
    for (int i = 0; i < (content == 0 ? 400 : 250); ++i)
        folders.append("/musica/compartida/" + QByteArray::number(content) + "/carpeta" + QByteArray::number(i));
    return folders;
}

QByteArray readFolderList(const QString& dir) {
    bool ok = false;
    const QByteArrayList folders = readDirsComp(dirsCompPath(dir), &ok);
    // Folders joined by newlines; a list readDirsComp rejects reads "(missing)".
    return ok ? folders.join('\n') : QByteArray("(missing)");
}

// Two shared folders of different songs; the scan lists the one DirsComp.dat names.
void makeSharedFolders(const QString& dir) {
    for (int content = 0; content < 2; ++content) {
        // Two folders, compartida0 with 60 songs and compartida1 with 40, both kept on disk across
        // rounds.
        const QString folder = dir + QStringLiteral("compartida%1/").arg(content);
        QDir().mkpath(folder);
        for (int i = 0; i < (content == 0 ? 60 : 40); ++i) {
            Id3v1Fields tag;
            tag.title = "Tema " + QByteArray::number(i) + " de la carpeta " + QByteArray::number(content);
            tag.artist = "Artista " + QByteArray::number(i);
            // File names are padded to three digits; each file is 1000+i filler bytes plus an
            // ID3v1 block, so tema007.mp3 holds 1007 filler bytes before its tag.
            putFile(folder + QStringLiteral("tema%1.mp3").arg(i, 3, 10, QLatin1Char('0')),
                    QByteArray(1000 + i, char(0x55)) + id3v1Block(tag));
        }
    }
}

void scanSharedFolders(const QString& dir, int content) {
    // DirsComp.dat names only the folder of this content, so successive saves alternate which
    // folder SrdFiles.dat lists; a negative scan result becomes the thrown error.
    writeDirsComp(dirsCompPath(dir), {(dir + QStringLiteral("compartida%1").arg(content)).toUtf8()});
    if (ScanSharedFolders(dir) < 0)
        throw std::runtime_error("DirsComp.dat unreadable");
}

// A song without a tag; each round starts from it, so the append of the first tag is what a kill meets.
void makeUntaggedSong(const QString& dir) {
    const QString original = dir + QStringLiteral("original.mp3");
    // original.mp3 is made once and then reused; cancion.mp3 is recopied from it each round so
    // every save appends a first tag to an untagged song.
    if (!QFile::exists(original)) {
        ToneSpec spec;
        spec.seconds = 0.5;
        if (!writeToneMp3(original, spec))
            throw std::runtime_error("cannot make the song");
    }
    putFile(dir + QStringLiteral("cancion.mp3"), fileBytes(original));
}

void writeTag(const QString& dir, int content) {
    Id3v1Fields tag;
    tag.title = content == 0 ? "Primera" : "Segunda";
    tag.artist = content == 0 ? "Uno" : "Dos";
    // GrabaTag adds the ID3v1 block to cancion.mp3; title and artist differ per content.
    GrabaTag(dir + QStringLiteral("cancion.mp3"), id3v1Block(tag));
}

QByteArray readSong(const QString& dir) {
    TmCancion song;
    // Whether the song still reads, its title in CP1252 and the raw bytes together form the
    // version, so bytes that differ count even when the reader accepts both files.
    const bool read = LeeCancion(dir + QStringLiteral("cancion.mp3"), song);
    return QByteArray(read ? "read " : "unreadable ") + toCp1252(song.Titulo) + "|" +
           fileBytes(dir + QStringLiteral("cancion.mp3"));
}

void makeSourceSounds(const QString& dir) {
    ToneSpec a;
    a.seconds = 1.0;
    a.frequency = 440.0;
    ToneSpec b;
    b.seconds = 1.5;
    b.frequency = 660.0;
    // The sources differ in length and pitch, 1.0 s at 440 Hz versus 1.5 s at 660 Hz, so the two
    // output WAVs differ.
    if (!writeToneWav(dir + QStringLiteral("fuente0.wav"), a) || !writeToneWav(dir + QStringLiteral("fuente1.wav"), b))
        throw std::runtime_error("cannot make the source sounds");
}

// Save as WAV the way its window does it: an engine of its own, decoding as fast as it runs into "wav:".
void saveAsWav(const QString& dir, int content) {
    TXAPlayer player;
    QEventLoop loop;
    QString error;
    bool ended = false;
    // Handlers are tied to the loop as context, and they are connected before play() so an early
    // end or error is not missed.
    QObject::connect(&player, &EngineControl::playerState, &loop, [&](int state) {
        if (state == EngineControl::EndOfStream) {
            ended = true;
            loop.quit();
        }
    });
    QObject::connect(&player, &EngineControl::engineError, &loop, [&](int, int, const QString& text) {
        error = text;
        loop.quit();
    });
    // After 60 s the loop quits with neither flag set, which becomes the "did not end" error
    // below.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    player.setPriority(3);
    player.setStartupSetting(45, 101);
    player.setOutput(QStringLiteral("wav:") + dir + QStringLiteral("salida.wav"));
    player.openInput(dir + QStringLiteral("fuente%1.wav").arg(content));
    player.play();
    loop.exec();
    // An engine error takes precedence over an end of stream, since either one quits the loop.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    if (!ended)
        throw std::runtime_error("the conversion did not end");
}

QByteArray readWav(const QString& dir) {
    int code = 0;
    std::string text;
    const std::unique_ptr<AudioSource> source =
        SndfileSource::open(QFile::encodeName(dir + QStringLiteral("salida.wav")).toStdString(), code, text);
    if (!source)
        return "(unreadable)";
    QByteArray samples;
    std::int16_t frames[2 * 4096];
    // Each frame counts as four bytes, two 16-bit samples, matching the 2*4096 buffer; the loop
    // stops when read returns 0.
    while (const std::size_t n = source->read(frames, 4096))
        samples.append(reinterpret_cast<const char*>(frames), static_cast<qsizetype>(n * 4));
    // The sample rate is prefixed so that a change of rate also counts as a different version.
    return QByteArray::number(source->rate()) + "|" + samples;
}

void makeScratchWav(const QString& dir) {
    ToneSpec spec;
    spec.seconds = 3.0;
    // A 3-second tone written under the name Swap.dat, the file the encoder reads from.
    if (!writeToneWav(dir + QStringLiteral("Swap.dat"), spec))
        throw std::runtime_error("cannot make the scratch WAV");
}

// A ripped track's encoding, at two qualities.
void encodeMp3(const QString& dir, int content) {
    EncodeControl control;
    const EncodeEnd end = EncodeWavToMp3(dir + QStringLiteral("Swap.dat"), dir + QStringLiteral("Pista 1.mp3"),
                                         content == 0 ? 8 : 13, control);
    if (end == EncodeEnd::NoInput)
        throw std::runtime_error("Error al abrir wav");
    if (end == EncodeEnd::NoOutput)
        throw std::runtime_error("Error al crear mp3");
}

QByteArray readMp3(const QString& dir) { return fileBytes(dir + QStringLiteral("Pista 1.mp3")); }

// The download list of content 0 or 1, with titles that need quoting, saved the way closing time saves it.
void saveDownloadList(const QString& dir, int content) {
    TransferTable table;
    // 400 or 250 entries; pctaje cycles through 0% to 100% via i%101, so i=205 gives "3%".
    for (int i = 0; i < (content == 0 ? 400 : 250); ++i) {
        DownloadEntry e;
        e.id = i;
        e.nombre = QStringLiteral("cancion %1-%2.mp3").arg(i).arg(content);
        e.pctaje = QStringLiteral("%1%").arg(i % 101);
        e.sizekb = QStringLiteral("3,375KB");
        e.estado = QStringLiteral("Bajando");
        e.user = QStringLiteral("usuario%1").arg(i);
        e.ip = QStringLiteral("10.0.0.5");
        e.puerto = QStringLiteral("21");
        e.size = QStringLiteral("3456000");
        // The quotes and comma in each title exercise the list file's quoting.
        e.titulo = QStringLiteral("Tema \"%1\", version %2").arg(i).arg(content);
        table.appendEntry(e);
    }
    Downloads::SaveDownloadList(table, dir);
}

QByteArray readDownloadList(const QString& dir) {
    // An absent list reads "(missing)", kept apart from a list that loads with no entries.
    if (!QFile::exists(dir + QLatin1String(DownloadListFile::kFileName)))
        return "(missing)";
    TransferTable table;
    Downloads::LoadDownloadList(table, dir);
    QList<DownloadEntry> entries;
    for (int i = 0; i < table.entryCount(); ++i)
        entries.append(table.entryAt(i));
    // Rendered back through DownloadListFile::text, so comparison uses the program's own format.
    return DownloadListFile::text(entries);
}

} // namespace

const std::vector<SaveKind>& saveKinds() {
    // Built once on first use; the vector never changes afterwards, so pointers from findSaveKind
    // stay valid.
    static const std::vector<SaveKind> kinds = [] {
        std::vector<SaveKind> k;
        const QString configuration = QStringLiteral("Error al grabar la configuración");
        const QString cannotWrite = QStringLiteral("No se puede escribir el archivo");
        // The files written before the one under test are smaller: the disk fills inside the one under test.
        const auto twoThirds = [](qint64, qint64 after) { return after * 2 / 3; };
        // Fields in order: name, files, prepare, preparedEachRound, save, readBack, fullMessage,
        // fullLimit; a kind that omits fullLimit keeps the default of after/3.
        k.push_back({QStringLiteral("sonaro.ini"), {QStringLiteral("sonaro.ini")}, {}, false, saveConfiguration,
                     readConfiguration, configuration, twoThirds});
        // The three configuration kinds run the same saveConfiguration and differ only in which
        // file they read back and where the disk fills.
        k.push_back({QStringLiteral("PList1.dat"), {QStringLiteral("PList1.dat")}, {}, false, saveConfiguration,
                     readPlaylist(QStringLiteral("PList1.dat")), configuration});
        k.push_back({QStringLiteral("PList2.dat"), {QStringLiteral("PList2.dat")}, {}, false, saveConfiguration,
                     readPlaylist(QStringLiteral("PList2.dat")), configuration, twoThirds});
        k.push_back({QStringLiteral("VirtIDs.dat"), {QStringLiteral("VirtIDs.dat")}, {}, false, appendNextVirtId,
                     readVirtIds, cannotWrite});
        k.push_back({QStringLiteral("DirsComp.dat"), {QStringLiteral("DirsComp.dat")}, {}, false,
                     [](const QString& dir, int content) { writeDirsComp(dirsCompPath(dir), folderList(content)); },
                     readFolderList, cannotWrite});
        // Shared folders are made once; SrdFiles.dat is compared as raw bytes.
        k.push_back({QStringLiteral("SrdFiles.dat"), {QStringLiteral("SrdFiles.dat")}, makeSharedFolders, false,
                     scanSharedFolders, [](const QString& dir) { return fileBytes(srdFilesPath(dir)); }, cannotWrite});
        k.push_back({QStringLiteral("DownLst.dat"), {QStringLiteral("DownLst.dat")}, {}, false, saveDownloadList,
                     readDownloadList, cannotWrite});
        // preparedEachRound is true, so cancion.mp3 is recopied untagged before every kill.
        SaveKind tag{QStringLiteral("tag"), {QStringLiteral("cancion.mp3")}, makeUntaggedSong, true, writeTag,
                     readSong, cannotWrite};
        // The limit falls inside the appended block, so its write fails half-way.
        tag.fullLimit = [](qint64 before, qint64) { return before + 64; };
        k.push_back(tag);
        k.push_back({QStringLiteral("WAV"), {QStringLiteral("salida.wav")}, makeSourceSounds, false, saveAsWav, readWav,
                     QStringLiteral("El archivo WAV no se pudo escribir completo")});
        k.push_back({QStringLiteral("MP3"), {QStringLiteral("Pista 1.mp3")}, makeScratchWav, false, encodeMp3, readMp3,
                     QStringLiteral("Error de escritura")});
        return k;
    }();
    return kinds;
}

// Linear search by name; an unknown name yields nullptr, which callers must check.
const SaveKind* findSaveKind(const QString& name) {
    for (const SaveKind& kind : saveKinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}
