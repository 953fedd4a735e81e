// sonaro-engine: one decoder engine instance driven from the command line.
//   sonaro-engine to-wav IN OUT [--pitch N] [--keylock]
//   sonaro-engine play IN [--output null:|/dev/dsound/N] [--pitch N] [--keylock] [--volume N] [--seek P]
//   sonaro-engine devices
//   sonaro-engine bpm FILE...   prints "BPM<TAB>FILE" per file ("-" for no clear beat), from Analisis.db or
//                               analysed and kept there
//   sonaro-engine info FILE...  prints each file's tags and analysis as name=value lines (file, title, artist,
//                               album, year, genre, comment, track, bpm, loudness, peak), then an empty line
// Exits 0 on success, 1 with the error text on standard error otherwise.

#include "common/Version.h"
#include "decks/TempoAnalyzer.h"
#include "engine/EXAException.h"
#include "engine/OutputDevices.h"
#include "engine/TXAPlayer.h"
#include "library/Generos.h"
#include "library/TmCancion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: sonaro-engine to-wav IN OUT [--pitch N] [--keylock]\n"
               "       sonaro-engine play IN [--output null:|/dev/dsound/N] [--pitch N] [--keylock] [--volume N] "
               "[--seek P]\n"
               "       sonaro-engine devices\n"
               "       sonaro-engine bpm FILE...\n"
               "       sonaro-engine info FILE...\n",
               stderr);
    return 2;
}

void printLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One file's tags as the program reads them and its analysis (kept in the song table, made when missing).
// False when the file does not exist.
bool printInfo(SongTable& table, const QString& file) {
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "sonaro-engine: %s: no existe o no es un archivo\n", file.toLocal8Bit().constData());
        return false;
    }
    TmCancion song;
    LeeCancion(file, song);
    const auto row = tempoOf(table, file);
    const auto decibels = [&](double value) {
        return row && row->measured ? QString::number(value, 'f', 1) : QString();
    };
    printLine(QStringLiteral("file=") + file);
    printLine(QStringLiteral("title=") + song.Titulo);
    printLine(QStringLiteral("artist=") + song.Artista);
    printLine(QStringLiteral("album=") + song.Album);
    printLine(QStringLiteral("year=") + song.Anio);
    printLine(QStringLiteral("genre=") + genreName(song.Genero));
    printLine(QStringLiteral("comment=") + song.Comentario);
    printLine(QStringLiteral("track=") + (song.Pista > 0 ? QString::number(song.Pista) : QString()));
    printLine(QStringLiteral("bpm=") + (row && row->bpm > 0.0 ? QString::number(row->bpm, 'f', 1) : QString()));
    printLine(QStringLiteral("loudness=") + decibels(row ? row->loudness : 0.0));
    printLine(QStringLiteral("peak=") + decibels(row ? row->truePeak : 0.0));
    printLine(QString());
    return true;
}

struct Options {
    QString input;
    QString output = QStringLiteral("null:");
    int pitch = 1000;
    bool keyLock = false;
    int volume = 100;
    int seek = -1;
};

// The options after the files; play takes them all, to-wav only the pitch and key lock.
bool readOptions(QStringList args, Options& options, bool playing) {
    while (!args.isEmpty()) {
        const QString name = args.takeFirst();
        if (name == QLatin1String("--keylock")) {
            options.keyLock = true;
            continue;
        }
        if (args.isEmpty())
            return false;
        const QString value = args.takeFirst();
        bool ok = true;
        if (name == QLatin1String("--pitch"))
            options.pitch = value.toInt(&ok);
        else if (playing && name == QLatin1String("--output"))
            options.output = value;
        else if (playing && name == QLatin1String("--volume"))
            options.volume = value.toInt(&ok);
        else if (playing && name == QLatin1String("--seek"))
            options.seek = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return true;
}

// Runs one song through the engine until it ends; answers the exit code.
int runEngine(const Options& options, bool toWav, QCoreApplication& app) {
    TXAPlayer player;
    int exitCode = 0;
    const bool verbose = !toWav;
    QObject::connect(&player, &EngineControl::playerState, &app, [&](int state) {
        if (verbose)
            printLine(QStringLiteral("state %1").arg(state));
        if (state == EngineControl::EndOfStream)
            app.exit(exitCode);
    });
    QObject::connect(&player, &EngineControl::inputName, &app, [&](const QString& name) {
        if (verbose)
            printLine(QStringLiteral("name %1").arg(name));
    });
    QObject::connect(&player, &EngineControl::streamDuration, &app, [&](int seconds) {
        if (verbose)
            printLine(QStringLiteral("duration %1").arg(seconds));
    });
    std::uint64_t underrunsShown = 0;
    QObject::connect(&player, &EngineControl::inputPosition, &app, [&](int offset, int range) {
        if (!verbose)
            return;
        printLine(QStringLiteral("position %1 %2").arg(offset).arg(range));
        // The device ran dry while playing: a gap the listener hears.
        if (player.underruns() != underrunsShown) {
            underrunsShown = player.underruns();
            printLine(QStringLiteral("underruns %1").arg(underrunsShown));
        }
    });
    QObject::connect(&player, &EngineControl::inputTimecode, &app, [&](int h, int m, int s, int f) {
        if (verbose)
            printLine(QStringLiteral("timecode %1 %2 %3 %4").arg(h).arg(m).arg(s).arg(f));
    });
    QObject::connect(&player, &EngineControl::engineError, &app, [&](int command, int code, const QString& text) {
        if (verbose)
            printLine(QStringLiteral("error %1 %2 %3").arg(command).arg(code).arg(text));
        // A missing device only means playing without sound; anything about the song ends the run.
        if (command == 49 && !toWav)
            return;
        std::fprintf(stderr, "sonaro-engine: %s\n", text.toLocal8Bit().constData());
        exitCode = 1;
        app.exit(1);
    });

    if (toWav)
        player.setStartupSetting(45, 101);
    player.setOutput(options.output);
    player.setProperty("OUTPUT.DIRECTSOUND.KEYLOCK", options.keyLock ? 1 : 0);
    player.setProperty("OUTPUT.DIRECTSOUND.PITCH", options.pitch);
    player.setVolume(options.volume);
    player.openInput(options.input);
    if (options.seek >= 0)
        player.seek(options.seek, 100);
    player.play();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (printVersionWhenAsked(argc, argv, "sonaro-engine"))
        return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("devices") && args.isEmpty()) {
            const QStringList names = OutputDevices::names();
            for (int i = 0; i < names.size(); ++i)
                printLine(QStringLiteral("%1 %2").arg(i + 1).arg(names.at(i)));
            return 0;
        }
        if (command == QLatin1String("bpm") && !args.isEmpty()) {
            SongTable table;
            for (const QString& file : args) {
                const auto row = tempoOf(table, file);
                const QString bpm = row && row->bpm > 0.0 ? QString::number(row->bpm, 'f', 1) : QStringLiteral("-");
                printLine(bpm + QLatin1Char('\t') + file);
            }
            return 0;
        }
        if (command == QLatin1String("info") && !args.isEmpty()) {
            SongTable table;
            bool allFound = true;
            for (const QString& file : args)
                allFound = printInfo(table, file) && allFound;
            return allFound ? 0 : 1;
        }
        if (command == QLatin1String("to-wav") && args.size() >= 2) {
            Options options;
            options.input = args.takeFirst();
            options.output = QStringLiteral("wav:") + args.takeFirst();
            if (!readOptions(args, options, false))
                return usage();
            return runEngine(options, true, app);
        }
        if (command == QLatin1String("play") && !args.isEmpty()) {
            Options options;
            options.input = args.takeFirst();
            if (!readOptions(args, options, true))
                return usage();
            return runEngine(options, false, app);
        }
    } catch (const EXAException& error) {
        std::fprintf(stderr, "sonaro-engine: %s\n", error.what());
        return 1;
    }
    return usage();
}
