// Kills the helper that runs each kind of save at random moments, and fills its disk half-way, then reads the
// files back the program's way: each must be one whole version, old or new, and a full disk must leave the
// old one and tell the user why.
#include "crash/SaveKinds.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test's own environment, passed unchanged to each spawned helper.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The number of rounds in which a saving child is killed.
constexpr int kKills = 200;

// The helper, with its standard input and output on pipes.
class Helper {
public:
    // Spawns SONARO_SAVE_LOOP with args after it. On any pipe or spawn failure, pid_ stays -1 and
    // started() is false.
    explicit Helper(const QStringList& args) {
        int out[2];
        int in[2];
        // O_CLOEXEC keeps these ends out of other processes. The dup2 copies onto the child's
        // standard input and output drop that flag, so only those copies reach the helper.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::vector<QByteArray> bytes{QByteArray(SONARO_SAVE_LOOP)};
        for (const QString& a : args)
            bytes.push_back(QFile::encodeName(a));
        // argv points into the QByteArrays in bytes, which must stay alive until posix_spawn
        // returns.
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        // The child's ends were closed here, so a read on out_ sees end of file once the helper
        // exits.
        out_ = out[0];
        in_ = in[1];
    }
    // Closes standard input first so the helper sees end of file. It then kills and reaps a helper
    // that is still running, and closes the output pipe last.
    ~Helper() {
        if (in_ >= 0)
            ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }
    bool started() const { return pid_ > 0; }
    void send(const char* line) { ASSERT_EQ(::write(in_, line, std::strlen(line)), ssize_t(std::strlen(line))); }

    // The next line of output, or a null text at the end or after timeoutMs.
    QByteArray line(int timeoutMs = 60000) {
        // One deadline covers the whole call, and each poll waits only the time left, never less
        // than 0.
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const qsizetype nl = buffer_.indexOf('\n');
            if (nl >= 0) {
                const QByteArray l = buffer_.left(nl);
                buffer_.remove(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left))) <= 0)
                return {};
            char chunk[256];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            // A timeout, a poll error, end of file and a read error all give a null QByteArray,
            // which callers treat as the end.
            if (n <= 0)
                return {};
            buffer_.append(chunk, n);
        }
    }
    // The exit code, or -1 when it did not exit by itself.
    int wait() {
        int status = 0;
        // Retries when a signal interrupts waitpid. Setting pid_ to -1 stops the destructor from
        // killing or reaping again.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    QByteArray buffer_;
};

// One saving child of the serving helper, from its start to its end by SIGKILL.
class SavingChild {
public:
    // first: the content its first save writes.
    SavingChild(Helper& server, int first) : server_(server) {
        server_.send(first == 0 ? "go 0\n" : "go 1\n");
        bool ready = false;
        // Reads lines until both the pid and ready have come. A null line ends the wait, possibly
        // with pid_ still -1.
        while (pid_ <= 0 || !ready) {
            const QByteArray l = server_.line();
            if (l.isNull())
                return;
            if (l.startsWith("pid "))
                pid_ = l.mid(4).toInt();
            ready = ready || l == "ready";
        }
    }
    ~SavingChild() {
        if (pid_ > 0 && !killed_)
            kill();
    }
    bool started() const { return pid_ > 0; }
    bool waitForSaves(int count) {
        while (saves_ < count) {
            const QByteArray l = server_.line();
            if (l.isNull())
                return false;
            // Only lines that are exactly saved count.
            saves_ += l == "saved";
        }
        return true;
    }
    // Kills it and waits until it is gone; answers how many saves it finished.
    int kill() {
        killed_ = true;
        ::kill(pid_, SIGKILL);
        // The child belongs to the server, which is asked to reap it. Saved lines that arrive
        // before gone are saves finished before the kill, and they still count.
        server_.send("reap\n");
        for (QByteArray l = server_.line(); !l.isNull() && l != "gone"; l = server_.line())
            saves_ += l == "saved";
        return saves_;
    }

private:
    Helper& server_;
    pid_t pid_ = -1;
    int saves_ = 0;
    bool killed_ = false;
};

struct Outcome {
    // Stays -1 when the helper could not start or did not exit by itself.
    int code = -1;
    QByteArrayList lines;
};

Outcome runHelper(const SaveKind& kind, const QString& dir, const QStringList& mode) {
    Helper helper(QStringList{kind.name, dir} + mode);
    Outcome outcome;
    if (!helper.started())
        return outcome;
    // Collects every line until the helper closes its output, and only then reaps it.
    for (QByteArray l = helper.line(); !l.isNull(); l = helper.line())
        outcome.lines.append(l);
    outcome.code = helper.wait();
    return outcome;
}

void saveOnce(const SaveKind& kind, const QString& dir, int content) {
    const Outcome o = runHelper(kind, dir, {QStringLiteral("once"), QString::number(content)});
    ASSERT_EQ(o.code, 0) << "a plain save of " << kind.name.toStdString() << " failed";
}

qint64 totalSize(const SaveKind& kind, const QString& dir) {
    qint64 size = 0;
    for (const QString& f : kind.files)
        size += QFileInfo(dir + f).size();
    return size;
}

QByteArray rawFiles(const SaveKind& kind, const QString& dir) {
    QByteArray all;
    for (const QString& f : kind.files) {
        QFile file(dir + f);
        // The '|' separators and the missing marker make a vanished file differ from an empty one.
        all += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        all += '|';
    }
    return all;
}

QStringList folderListing(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

class CrashSafety : public ::testing::TestWithParam<const SaveKind*> {};

TEST_P(CrashSafety, KilledAtRandomMomentsLeavesOneWholeVersion) {
    const SaveKind& kind = *GetParam();
    TempFolder folder;
    const QString dir = folder.path();
    if (kind.prepare)
        kind.prepare(dir);
    // The versions a kill may leave: what was there before the first save, and each content once saved.
    std::map<QByteArray, QString> versions;
    // Readings are the keys, and emplace never overwrites, so a save that reads like an earlier
    // version keeps the earlier label.
    versions.emplace(kind.readBack(dir), QStringLiteral("before"));
    ASSERT_NO_FATAL_FAILURE(saveOnce(kind, dir, 1));
    versions.emplace(kind.readBack(dir), QStringLiteral("content 1"));
    if (kind.preparedEachRound)
        kind.prepare(dir);
    ASSERT_NO_FATAL_FAILURE(saveOnce(kind, dir, 0));
    versions.emplace(kind.readBack(dir), QStringLiteral("content 0"));
    if (!kind.preparedEachRound) // a data file exists from here on
        versions.erase(QByteArray("(missing)"));

    Helper server({kind.name, dir, QStringLiteral("serve")});
    ASSERT_TRUE(server.started());
    // How long a child's first two saves take here: the kills fall over that time.
    std::chrono::microseconds window;
    {
        // The calibration child may be killed in the middle of a save, so the version it left is
        // looked up below.
        SavingChild child(server, 1);
        ASSERT_TRUE(child.started());
        const auto start = Clock::now();
        ASSERT_TRUE(child.waitForSaves(2));
        window = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        child.kill();
    }
    // at throws when the reading matches no known version, and that fails the test.
    QString current = versions.at(kind.readBack(dir));

    // The fixed seed repeats the same delays on every run.
    std::mt19937 random(20261213);
    // The range is at least 1000 microseconds, even when the two saves were faster.
    std::uniform_int_distribution<long> delay(0, std::max<long>(1000, window.count()));
    std::map<QString, int> seen;
    int completedSaves = 0;
    for (int round = 0; round < kKills; ++round) {
        if (kind.preparedEachRound)
            kind.prepare(dir);
        // The first save writes the content the file does not hold: each kill is between an old and a new one.
        SavingChild child(server, kind.preparedEachRound ? round % 2 : current == QStringLiteral("content 0") ? 1 : 0);
        ASSERT_TRUE(child.started()) << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        completedSaves += child.kill();
        const QByteArray reading = kind.readBack(dir);
        const auto found = versions.find(reading);
        ASSERT_TRUE(found != versions.end()) << kind.name.toStdString() << ": after kill " << round
                                             << " the file is neither the old nor the new version, whole; it reads "
                                             << reading.left(200).toStdString();
        // The version found becomes the old one that decides the next round's content.
        current = found->second;
        ++seen[current];
    }
    QString figures;
    for (const auto& [version, count] : seen)
        figures += QStringLiteral(" %1: %2;").arg(version).arg(count);
    // The figures only show how the kills spread over versions; passing rests on the find check
    // above.
    std::printf("%s: %d kills, %d saves completed between them; versions found:%s\n", qPrintable(kind.name), kKills,
                completedSaves, qPrintable(figures));
    RecordProperty("kills", kKills);
}

TEST_P(CrashSafety, DiskFullHalfWayKeepsTheOldFileAndSaysWhy) {
    const SaveKind& kind = *GetParam();
    TempFolder folder;
    const QString dir = folder.path();
    if (kind.prepare)
        kind.prepare(dir);
    // This size before any save serves as the old size when each round starts from a fresh
    // prepare.
    const qint64 untouched = totalSize(kind, dir);
    ASSERT_NO_FATAL_FAILURE(saveOnce(kind, dir, 1));
    const qint64 after = totalSize(kind, dir);
    if (kind.preparedEachRound)
        kind.prepare(dir);
    else
        ASSERT_NO_FATAL_FAILURE(saveOnce(kind, dir, 0));
    // The old size is the prepared size or the size after saving content 0; after holds the size
    // with content 1.
    const qint64 before = kind.preparedEachRound ? untouched : totalSize(kind, dir);
    const QByteArray oldBytes = rawFiles(kind, dir);
    const QByteArray oldReading = kind.readBack(dir);
    const QStringList oldListing = folderListing(dir);

    const qint64 limit = kind.fullLimit(before, after);
    // In full mode the helper saves content 1 under this byte limit, and it must exit 0, meaning
    // the save failed as expected.
    const Outcome o = runHelper(kind, dir, {QStringLiteral("full"), QStringLiteral("1"), QString::number(limit)});
    ASSERT_EQ(o.code, 0) << kind.name.toStdString() << ": the save did not fail with a limit of " << limit << " bytes";
    ASSERT_FALSE(o.lines.isEmpty());
    // The last printed line is taken as the reason given for the failure.
    const QString message = QString::fromUtf8(o.lines.last());
    EXPECT_TRUE(message.contains(kind.fullMessage)) << message.toStdString();
    // Where the message names a file, it is the one under test: the disk filled inside its write.
    if (message.contains(QStringLiteral("No se puede escribir el archivo"))) {
        EXPECT_TRUE(message.contains(kind.files.first())) << message.toStdString();
    }
    std::printf("%s, disk full at %lld bytes: %s\n", qPrintable(kind.name), static_cast<long long>(limit),
                qPrintable(message));

    // The bytes, their reading and the folder listing must all match the state before the failed
    // save.
    EXPECT_EQ(rawFiles(kind, dir), oldBytes) << kind.name.toStdString() << ": the old file changed";
    EXPECT_EQ(kind.readBack(dir), oldReading);
    EXPECT_EQ(folderListing(dir), oldListing) << "a half-written file was left behind";
}

std::vector<const SaveKind*> allKinds() {
    std::vector<const SaveKind*> all;
    for (const SaveKind& kind : saveKinds())
        all.push_back(&kind);
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, CrashSafety, ::testing::ValuesIn(allKinds()),
                         [](const ::testing::TestParamInfo<const SaveKind*>& param) {
                             QString name = param.param->name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so the dots in file names become underscores.
                             name.replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace
