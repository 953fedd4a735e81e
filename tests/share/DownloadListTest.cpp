// DownLst.dat: the line format, round trips, the header check and the atomic rewrite; plain download names.
#include "share/DownloadListFile.h"
#include "share/DownloadName.h"
#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

DownloadEntry exampleEntry() {
    DownloadEntry e;
    e.id = 0;
    e.nombre = QStringLiteral("a.mp3");
    e.pctaje = QStringLiteral("50%");
    e.sizekb = QStringLiteral("3,375KB");
    e.estado = QStringLiteral("Bajando");
    e.user = QStringLiteral("usuario1");
    e.ip = QStringLiteral("10.0.0.5");
    e.puerto = QStringLiteral("21");
    e.size = QStringLiteral("3456000");
    e.titulo = QStringLiteral("My Song");
    return e;
}

} // namespace

TEST(DownloadListFile, WritesTheExampleLineByteForByte) {
    // sizekb and titulo are quoted because they hold a comma or a space, while the other values
    // stay bare. Empty autor, tipo and ips are still written, so every line has all thirteen keys
    // in a fixed order.
    EXPECT_EQ(DownloadListFile::line(exampleEntry()),
              "ID=0,nombre=a.mp3,pctaje=50%,sizekb=\"3,375KB\",estado=Bajando,user=usuario1,ip=10.0.0.5,puerto=21,"
              "size=3456000,titulo=\"My Song\",autor=,tipo=,ips=");
    DownloadEntry upload = exampleEntry();
    upload.id = 1;
    upload.estado = QStringLiteral("Transmitiendo");
    // The second entry differs only in its "Transmitiendo" state, and it is left out of the file.
    const QByteArray file = DownloadListFile::text({exampleEntry(), upload});
    EXPECT_TRUE(file.startsWith("TERVALIS_UNIDATA:DLIST 2.65\r\nID=0,"));
    EXPECT_TRUE(file.endsWith("ips=\r\n"));
    EXPECT_EQ(file.count("\r\n"), 2) << "uploads are not written";
}

TEST(DownloadListFile, TitlesAndSourcesRoundTripAndStatesComeBackEmpty) {
    DownloadEntry e = exampleEntry();
    e.id = 7;
    // Commas and quotes in the name and the title, and leading, trailing and doubled spaces in
    // autor, check the quoting both ways and that values are never trimmed.
    e.nombre = QStringLiteral("Canción, con \"comillas\".mp3");
    e.titulo = QStringLiteral("Uno, dos y \"tres\"");
    e.autor = QStringLiteral("  Los  Ñandúes ");
    e.tipo = QStringLiteral("MPEG 1 Layer 3");
    e.ips = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6 x")};
    DownloadEntry oneEmpty = exampleEntry();
    oneEmpty.id = 0;
    oneEmpty.nombre = QStringLiteral("b.mp3");
    // A single empty source must stay distinct from no sources at all; a line without ips reads
    // back as an empty list.
    oneEmpty.ips = {QString()};
    const QList<DownloadEntry> back = DownloadListFile::parse(DownloadListFile::text({e, oneEmpty}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].id, 7);
    EXPECT_EQ(back[0].nombre, e.nombre);
    EXPECT_EQ(back[0].titulo, e.titulo);
    EXPECT_EQ(back[0].autor, e.autor);
    EXPECT_EQ(back[0].tipo, e.tipo);
    EXPECT_EQ(back[0].sizekb, e.sizekb);
    EXPECT_EQ(back[0].ips, e.ips);
    // The state is not restored from the file: a parsed entry starts with an empty state.
    EXPECT_TRUE(back[0].estado.isEmpty());
    EXPECT_EQ(back[1].id, 0);
    EXPECT_EQ(back[1].ips, QList<QString>{QString()});
    // Six quote characters are one quoted value holding an escaped empty source; a bare "ips="
    // would read back as no sources.
    EXPECT_TRUE(DownloadListFile::line(oneEmpty).endsWith(",ips=\"\"\"\"\"\"")) << "one empty source is written \"\"";
}

TEST(DownloadListFile, ReadsOnlyItsOwnHeader) {
    const QByteArray line = DownloadListFile::line(exampleEntry());
    // An older version, a trailing space, lowercase and a missing header line each make the whole
    // file read as empty, so the header must match exactly.
    for (const QByteArray& header : {QByteArray("TERVALIS_UNIDATA:DLIST 2.64"), QByteArray("TERVALIS_UNIDATA:DLIST 2.65 "),
                                    QByteArray("tervalis_unidata:dlist 2.65"), QByteArray()})
        EXPECT_TRUE(DownloadListFile::parse(header + "\r\n" + line + "\r\n").isEmpty()) << header.constData();
    // Lines split on LF alone as well as on CRLF.
    EXPECT_EQ(DownloadListFile::parse("TERVALIS_UNIDATA:DLIST 2.65\n" + line + "\n").size(), 1) << "LF alone";
}

TEST(DownloadListFile, NamesAreLookedUpWhateverTheirOrderAndCase) {
    const QList<DownloadEntry> back = DownloadListFile::parse(
        "TERVALIS_UNIDATA:DLIST 2.65\r\nNOMBRE=x.mp3,id=3,Size=10,extra=1\r\n\r\nid=3,nombre=y.mp3\r\nid=no,nombre=z.mp3\r\n");
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].nombre, QStringLiteral("x.mp3"));
    EXPECT_EQ(back[0].id, 3);
    EXPECT_EQ(back[0].size, QStringLiteral("10"));
    EXPECT_TRUE(back[0].ips.isEmpty());
    // A taken or unreadable ID gets the smallest free one, so every entry stays reachable.
    EXPECT_EQ(back[1].id, 0);
    EXPECT_EQ(back[2].id, 1);

    // Free IDs are taken in order around the ones the file holds.
    const QList<DownloadEntry> gaps = DownloadListFile::parse(
        "TERVALIS_UNIDATA:DLIST 2.65\r\nid=x\r\nid=0\r\nid=0\r\nid=2\r\nid=70000\r\nid=4\r\n");
    QList<int> ids;
    for (const DownloadEntry& e : gaps)
        ids.append(e.id);
    EXPECT_EQ(ids, (QList<int>{1, 0, 3, 2, 5, 4}));
}

TEST(DownloadListFile, RewritesAtomically) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("DownLst.dat"));
    DownloadListFile::save(path, {exampleEntry()});
    QFile old(path);
    // The handle is opened before the second save, so reading it afterwards shows whether the
    // bytes under it were changed.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    DownloadListFile::save(path, {});
    // The old file was replaced, never rewritten in place: a reader of it still sees it whole.
    EXPECT_EQ(old.readAll(), DownloadListFile::text({exampleEntry()}));
    // An empty list is saved as the header line alone.
    EXPECT_EQ(folder.read(QStringLiteral("DownLst.dat")), "TERVALIS_UNIDATA:DLIST 2.65\r\n");
    // A missing file loads as an empty list; loading does not throw.
    EXPECT_EQ(DownloadListFile::load(folder.file(QStringLiteral("missing.dat"))).size(), 0);
    // Saving reports failure by throwing, unlike load.
    EXPECT_THROW(DownloadListFile::save(folder.file(QStringLiteral("no/such/folder/DownLst.dat")), {}),
                 std::runtime_error);
}

TEST(DownloadName, OnlyPlainNamesPass) {
    struct Case {
        QByteArray name;
        bool plain;
    } cases[] = {{"a.mp3", true},
                 {"Canci\xf3n uno.mp3", true},
                 {"..x.mp3", true},
                 {QByteArray(255, 'a'), true},
                 {QByteArray(256, 'a'), false},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"../x.mp3", false},
                 {"a/b.mp3", false},
                 {"/etc/passwd", false},
                 {QByteArray("a\0b.mp3", 7), false}};
    // A name passes only if it has 1 to 255 bytes, is neither "." nor "..", and contains no slash
    // or NUL. Leading dots and a non-ASCII byte are allowed.
    for (const Case& c : cases)
        EXPECT_EQ(plainDownloadName(c.name), c.plain) << c.name.constData();
}
