// The helper the crash and full-disk tests run: one kind of save, through the program's own code.
//   sonaro-save-loop KIND DIR serve            for each "go C" line on its input, starts a child that saves
//                                              content C, then the other, and so on until killed (it says
//                                              "ready", then "saved" after each save) and answers "pid N";
//                                              for "reap", waits for that child to end and answers "gone"
//   sonaro-save-loop KIND DIR once CONTENT     one save
//   sonaro-save-loop KIND DIR full CONTENT N   one save with files limited to N bytes (a disk that fills
//                                              half-way); prints "message: " and what the user is told
// Exit codes: 0 done (full: the save failed with a message), 1 bad use, 2 the save failed (full: it did not).
// Children are forked from one started process so that a kill costs milliseconds, not a program start.
#include "crash/SaveKinds.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void saveUntilKilled(int argc, char** argv, const SaveKind& kind, const QString& dir, int first) {
    QCoreApplication app(argc, argv);
    say("ready");
    try {
        for (int round = first;; ++round) {
            kind.save(dir, round % 2);
            say("saved");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
    }
    std::_Exit(2);
}

void serve(int argc, char** argv, const SaveKind& kind, const QString& dir) {
    pid_t child = -1;
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "go ", 3) == 0) {
            std::fflush(stdout);
            child = ::fork();
            if (child == 0) {
                // A child never outlives the helper, whatever happens to the test.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() == 1)
                    std::_Exit(1);
            }
            if (child == 0)
                saveUntilKilled(argc, argv, kind, dir, std::atoi(line + 3));
            say("pid " + QByteArray::number(child));
        } else if (std::strcmp(line, "reap\n") == 0 && child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            child = -1;
            say("gone");
        }
    }
}

int saveOnce(int argc, char** argv, const SaveKind& kind, const QString& dir, int content, rlim_t limit) {
    QCoreApplication app(argc, argv);
    if (limit == 0) {
        try {
            kind.save(dir, content);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "save failed: %s\n", e.what());
            return 2;
        }
        return 0;
    }
    // Writes past the limit fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
        return 1;
    try {
        kind.save(dir, content);
    } catch (const std::exception& e) {
        say("message: " + QByteArray(e.what()).replace("\r\n", " / "));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const SaveKind* kind = argc >= 4 ? findSaveKind(QString::fromLocal8Bit(argv[1])) : nullptr;
    if (kind == nullptr) {
        std::fprintf(stderr, "usage: sonaro-save-loop KIND DIR serve|once CONTENT|full CONTENT BYTES\n");
        return 1;
    }
    QString dir = QString::fromLocal8Bit(argv[2]);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QByteArray mode = argv[3];
    const int content = argc >= 5 ? std::atoi(argv[4]) : 0;
    if (mode == "serve") {
        serve(argc, argv, *kind, dir);
        return 0;
    }
    if (mode == "once")
        return saveOnce(argc, argv, *kind, dir, content, 0);
    if (mode == "full" && argc >= 6)
        return saveOnce(argc, argv, *kind, dir, content, std::strtoull(argv[5], nullptr, 10));
    return 1;
}
