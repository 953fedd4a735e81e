// trovamesh-server's settings file: each line is the long option of the same name; the command line wins.
#include "ConfigFile.h"
#include "ServerOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes text into trovamesh.conf inside dir, replacing it on each call, and answers the path. A
// failed open only fails the check.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("trovamesh.conf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// Comment and blank lines vanish. Spaces around names and values are trimmed, and quotes around a
// value are removed while its inner spaces stay. A bare name becomes a flag, and an empty value
// keeps its '='. Both CR LF and LF end a line.
TEST(ConfigFile, TurnsEachLineIntoItsLongOption) {
    QString error;
    const auto options = ConfigFile::optionsOf("# a comment\r\n"
                                               "\n"
                                               "  listen = 127.0.0.1:8080  \r\n"
                                               "db=sqlite:/var/lib/trovamesh/trovamesh.db\n"
                                               "banner-dir = \"/srv/banner dir\"\n"
                                               "trust-client-ip\n"
                                               "min-version =\n",
                                               QStringLiteral("t.conf"), error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(*options, QStringList({QStringLiteral("--listen=127.0.0.1:8080"),
                                     QStringLiteral("--db=sqlite:/var/lib/trovamesh/trovamesh.db"),
                                     QStringLiteral("--banner-dir=/srv/banner dir"),
                                     QStringLiteral("--trust-client-ip"), QStringLiteral("--min-version=")}));
}

// Errors name the file and the 1-based line. Names are case-sensitive and may not be empty or
// start with dashes. config is refused, so files cannot chain.
TEST(ConfigFile, RefusesALineThatIsNoOptionNamingTheLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"listen = 1.2.3.4:5\nListen = x\n", "t.conf:2: \"Listen\" is not an option name"},
        {"= 5\n", "t.conf:1: \"\" is not an option name"},
        {"--db = x\n", "t.conf:1: \"--db\" is not an option name"},
        {"\n\nconfig = /etc/other.conf\n", "t.conf:3: a settings file cannot name another"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ConfigFile::optionsOf(c.text, QStringLiteral("t.conf"), error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.reason);
    }
}

TEST(ConfigFile, TheCommandLineOverridesTheFile) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "db = sqlite:/from/file.db\nthreads = 4\nlisten = 127.0.0.1:9000\n"
                                        "trust-client-ip\n");
    QString error;
    const auto arguments = ConfigFile::withFileOptions(
        {QStringLiteral("trovamesh-server"), QStringLiteral("--db"), QStringLiteral("sqlite:/from/line.db"),
         QStringLiteral("--config"), path},
        error);
    ASSERT_TRUE(arguments) << error.toStdString();
    const auto options = ServerOptions::parse(*arguments, error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->db, QStringLiteral("sqlite:/from/line.db"));
    EXPECT_EQ(options->threads, 4);
    EXPECT_EQ(options->listenHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(options->listenPort, 9000);
    EXPECT_TRUE(options->service.trustClientIp);
}

// A missing file fails withFileOptions itself. An unknown option, or a value given to a flag,
// passes the file step and is refused by ServerOptions::parse.
TEST(ConfigFile, ReportsAMissingFileAndAnOptionTheServiceDoesNotKnow) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(ConfigFile::withFileOptions(
        {QStringLiteral("trovamesh-server"), QStringLiteral("--config=") + dir.filePath(QStringLiteral("none"))},
        error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read ") + dir.filePath(QStringLiteral("none"))))
        << error.toStdString();

    for (const QByteArray& text : {QByteArray("no-such-option = 1\n"), QByteArray("trust-client-ip = yes\n")}) {
        const QString path = writeFile(dir, text);
        const auto arguments =
            ConfigFile::withFileOptions({QStringLiteral("trovamesh-server"), QStringLiteral("--config"), path}, error);
        ASSERT_TRUE(arguments) << error.toStdString();
        EXPECT_FALSE(ServerOptions::parse(*arguments, error)) << text.constData();
        // The text before the first space, "no-such-option" or "trust-client-ip", must appear in
        // parse's error.
        EXPECT_TRUE(error.contains(text.left(text.indexOf(' ')))) << error.toStdString();
    }
}

} // namespace
