// The small rules of trovamesh-server: form decoding, member checks, upload lines, comma text, --db.
#include "FormFields.h"
#include "LoginThrottle.h"
#include "MemberRules.h"
#include "SharedFileLine.h"
#include "StoreAddress.h"

#include <gtest/gtest.h>

namespace {
TEST(FormFields, DecodesTheClientsEncoding) {
    const FormFields fields = FormFields::parse("&Usuario=ana&Contras=a%26b%3Dc+d%E1%07%0D%0A&Version=2.65&Usuario=x&"
                                                "Solo&Raro=%zz%4");
    EXPECT_EQ(fields.value("Usuario"), "ana"); // the first of a repeated name
    EXPECT_EQ(fields.value("Contras"), "a&b=c d\xE1\a\r\n");
    EXPECT_EQ(fields.value("Version"), "2.65");
    EXPECT_TRUE(fields.has("Solo"));
    EXPECT_EQ(fields.value("Raro"), "%zz%4");
    EXPECT_FALSE(fields.has("Puerto"));
}

TEST(LoginThrottle, FiveFreeFailuresThenDoublingWaitsUpToAMinute) {
    const struct {
        qint64 failures;
        int ms;
    } cases[] = {{0, 0}, {4, 0}, {5, 1000}, {6, 2000}, {10, 32000}, {11, 60000}, {1000000, 60000}};
    for (const auto& c : cases)
        EXPECT_EQ(LoginThrottle::waitMs(c.failures), c.ms) << c.failures;
}

TEST(MemberRules, ChecksWhatTheRegistrationWindowAllows) {
    EXPECT_TRUE(MemberRules::validNick("ana_2"));
    for (const QByteArray& bad : {QByteArray(), QByteArray("Ana"), QByteArray("a b"), QByteArray("a'b"),
                                 QByteArray("a-b"), QByteArray(31, 'a')})
        EXPECT_FALSE(MemberRules::validNick(bad)) << bad.constData();
    EXPECT_TRUE(MemberRules::validEmail("ana.p@correo.mx"));
    EXPECT_FALSE(MemberRules::validEmail("ana.correo.mx"));
    EXPECT_FALSE(MemberRules::validEmail("Ana@correo.mx"));
    EXPECT_FALSE(MemberRules::validPassword(""));
    EXPECT_FALSE(MemberRules::validPassword("a\nb"));
    EXPECT_TRUE(MemberRules::validPort("21"));
    for (const char* bad : {"0", "65536", "-1", "+21", "2 1", ""})
        EXPECT_FALSE(MemberRules::validPort(bad)) << bad;
}

TEST(MemberRules, ComparesVersionsPartByPart) {
    const struct {
        const char* version;
        const char* minimum;
        bool current;
    } cases[] = {{"2.65", "2.65", true}, {"2.66", "2.65", true}, {"3", "2.65", true},    {"2.64", "2.65", false},
                 {"2.65", "2.7", true},  {"2.6", "2.65", false},  {"", "2.65", false},   {"2.x", "2.65", false},
                 {"2..65", "2.65", false}, {"2.65.1", "2.65", true}};
    for (const auto& c : cases)
        EXPECT_EQ(MemberRules::versionAtLeast(c.version, c.minimum), c.current) << c.version << " vs " << c.minimum;
}

TEST(SharedFileLine, KeepsGoodLinesAndSkipsBadOnes) {
    const auto good = SharedFileLine::parse("Mi Canci\xF3n.MP3\a3456000\aMi Canci\xF3n\aArtista desconocido\a0");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->nombre, QStringLiteral("Mi Canción.MP3"));
    EXPECT_EQ(good->tamanio, 3456000);
    EXPECT_EQ(good->titulo, QStringLiteral("Mi Canción"));
    EXPECT_EQ(good->autor, QStringLiteral("Artista desconocido"));
    EXPECT_EQ(good->tipo, QStringLiteral("mp3"));
    for (const QByteArray& bad : {QByteArray("a.mp3\a1\at\aa"), QByteArray("a.mp3\a1\at\aa\a0\a0"),
                                 QByteArray("\a1\at\aa\a0"), QByteArray("a.mp3\a-1\at\aa\a0"),
                                 QByteArray("a.mp3\a1x\at\aa\a0"), QByteArray("../a.mp3\a1\at\aa\a0"),
                                 QByteArray("a.mp3\a1\a") + QByteArray(256, 't') + "\aa\a0",
                                 QByteArray("a\tb.mp3\a1\at\aa\a0")})
        EXPECT_FALSE(SharedFileLine::parse(bad)) << bad.toPercentEncoding().constData();

    const auto files = SharedFileLine::parseAll("a.mp3\a1\at\aa\a0\r\nmalo\r\n\r\nb.wav\a2\at\aa\a0\nc.mp3\a3\at\aa\a0", 2);
    ASSERT_EQ(files.size(), 2); // capped at two
    EXPECT_EQ(files[1].nombre, QStringLiteral("b.wav"));
}

TEST(StoreAddress, ReadsBothKindsOfDb) {
    const auto lite = StoreAddress::parse(QStringLiteral("sqlite:/var/lib/trovamesh/t.db"));
    ASSERT_TRUE(lite);
    EXPECT_EQ(lite->kind, StoreAddress::Kind::Sqlite);
    EXPECT_EQ(lite->path, QStringLiteral("/var/lib/trovamesh/t.db"));
    const auto pg = StoreAddress::parse(QStringLiteral("postgresql://tm:s%40cret@db.local:5433/comunidad"));
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->kind, StoreAddress::Kind::Postgresql);
    EXPECT_EQ(pg->host, QStringLiteral("db.local"));
    EXPECT_EQ(pg->port, 5433);
    EXPECT_EQ(pg->user, QStringLiteral("tm"));
    EXPECT_EQ(pg->password, QStringLiteral("s@cret"));
    EXPECT_EQ(pg->database, QStringLiteral("comunidad"));
    const auto socket = StoreAddress::parse(QStringLiteral("postgresql://tm@localhost/c?host=/run/postgresql"));
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->host, QStringLiteral("/run/postgresql"));
    EXPECT_FALSE(StoreAddress::parse(QStringLiteral("mysql://x")));
    EXPECT_FALSE(StoreAddress::parse(QStringLiteral("sqlite:")));
}
} // namespace
