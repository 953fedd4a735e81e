// Writes the starting inputs of every fuzz target into OUT/<target>/, made with the tests' own fixture code
// (tones through libsndfile and LAME, ID3v1 blocks) and the program's own writers, so nothing comes from
// elsewhere. Usage: fuzz_make_seeds OUT
#include "common/CommaText.h"
#include "common/TArchivoIni.h"
#include "library/LeePlaylist.h"
#include "library/PlaylistRecords.h"
#include "share/DownloadListFile.h"
#include "share/SharedFileList.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <sndfile.h>

namespace {

// The output folder from the command line; every seed and scratch path is built from it, so main
// sets it before anything is written.
QString out;

// Writes to OUT/target/name and creates the folder first; a file that cannot be opened or takes
// fewer bytes than given ends the program with status 1.
void seed(const char* target, const QString& name, const QByteArray& bytes) {
    const QString folder = out + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A file that cannot be opened ends the program with status 1 and no message.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    return file.readAll();
}

QString scratch(const char* name) { return out + QStringLiteral("/.scratch/") + QLatin1String(name); }

// An Ogg Vorbis tone with comments, written by libsndfile.
QByteArray oggWithComments(const QByteArray& title, const QByteArray& artist) {
    const QString path = scratch("tagged.ogg");
    // Zero-initialized so the unset fields start at zero; libsndfile needs rate, channels and
    // format filled in before opening for writing.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (file == nullptr)
        std::exit(1);
    sf_set_string(file, SF_STR_TITLE, title.constData());
    sf_set_string(file, SF_STR_ARTIST, artist.constData());
    const std::vector<std::int16_t> samples = toneSamples(22050, 1, 0.1, 440);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    // Closing finishes the file before it is read back; each call reuses one scratch path, so its
    // bytes are read before the next call overwrites them.
    sf_close(file);
    return readAll(path);
}

void songs() {
    ToneSpec mp3;
    mp3.seconds = 0.1;
    mp3.title = "Tono";
    mp3.artist = "Prueba";
    writeToneMp3(scratch("tone.mp3"), mp3);
    const QByteArray taggedMp3 = readAll(scratch("tone.mp3"));
    // A copy of the tagged spec with one channel, 22050 Hz and no title or artist, giving the
    // decoder a second layout.
    ToneSpec mono = mp3;
    mono.channels = 1;
    mono.rate = 22050;
    mono.title.clear();
    mono.artist.clear();
    writeToneMp3(scratch("mono.mp3"), mono);
    ToneSpec wav;
    wav.seconds = 0.05;
    writeToneWav(scratch("tone.wav"), wav);
    writeSamples(scratch("float.wav").toStdString(), toneSamples(8000, 3, 0.05, 300), 8000, 3,
                 SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeSamples(scratch("tone.flac").toStdString(), toneSamples(11025, 2, 0.05, 300), 11025, 2,
                 SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QByteArray ogg = oggWithComments("Mi Cancion", "El Grupo");

    // MP3 files for the libmpg123 side of the decoder's source, and WAV, FLAC and Ogg files for
    // the libsndfile side.
    seed("decoder", QStringLiteral("tagged.mp3"), taggedMp3);
    seed("decoder", QStringLiteral("mono.mp3"), readAll(scratch("mono.mp3")));
    seed("decoder", QStringLiteral("tone.wav"), readAll(scratch("tone.wav")));
    seed("decoder", QStringLiteral("float.wav"), readAll(scratch("float.wav")));
    seed("decoder", QStringLiteral("tone.flac"), readAll(scratch("tone.flac")));
    seed("decoder", QStringLiteral("tone.ogg"), ogg);

    seed("ogg_comments", QStringLiteral("tagged.ogg"), ogg);
    seed("ogg_comments", QStringLiteral("untagged.ogg"), oggWithComments("", ""));

    // Only the last 1024 bytes, the end where the ID3 target also parses its final kId3Size bytes
    // as an ID3v1 block.
    seed("id3", QStringLiteral("tagged.mp3"), taggedMp3.right(1024));
    seed("id3", QStringLiteral("full.tag"),
         id3v1Block({"Titulo largo de treinta bytes!", "Artista", "Album", "1999", "Comentario", 17}));
    Id3v1Fields track;
    track.title = "Pista";
    // The explicit length 11 keeps the byte after the embedded zero; built from the literal alone
    // the array would stop at the zero.
    track.comment = QByteArray("con pista\0\x05", 11);
    seed("id3", QStringLiteral("track.tag"), id3v1Block(track));
}

void dataFiles() {
    // A non-ASCII path byte, an empty title and a negative segs value, so the target's
    // write-then-read check meets each.
    const QList<PlaylistRecord> records = {
        {"/home/dj/M\xfasica/uno.mp3", "Uno - El Grupo", 215},
        {"/home/dj/dos.ogg", "Dos", 0},
        {"tres.wav", "", -1},
    };
    seed("playlist_records", QStringLiteral("PList1.dat"), recordsToBytes(records));
    seed("playlist_records", QStringLiteral("VirtIDs.dat"), recordsToBytes({{"uno.mp3", "Nuevo t\xedtulo", 0}}));

    TArchivoIni ini;
    ini.IniWriteInteger("Volumen1", 80);
    ini.IniWriteInteger("Color", 0x00ff8040);
    ini.IniWriteBool("AutoMix", true);
    ini.IniWriteString("DirDescargas", "/home/dj/Descargas/");
    ini.IniWriteString("Usuario", "pepe");
    ini.sort();
    QByteArray iniBytes = ini.toBytes();
    seed("ini", QStringLiteral("sonaro.ini"), iniBytes);
    // Written by hand: a $-prefixed value, a line without '=' and a negative value, beside the
    // writer's own file above.
    seed("ini", QStringLiteral("hex.ini"), "Pitch1=$FF\r\nLinea sin igual\r\nVolumen1=-12\r\n");

    writeM3U(scratch("list.m3u"), {"/home/dj/uno.mp3", "dos.mp3"});
    // The playlist target picks the kind by the first byte: an even byte as here gives list.M3U,
    // an odd one such as 0x01 below gives list.pls.
    seed("m3u_pls", QStringLiteral("plain.m3u"), '\x02' + readAll(scratch("list.m3u")));
    seed("m3u_pls", QStringLiteral("ext.m3u"), "\x02#EXTM3U\r\n#EXTINF:215,Uno\r\nuno.mp3\r\n");
    seed("m3u_pls", QStringLiteral("list.pls"),
         "\x01[PLAYLIST]\r\nFile1=uno.mp3\r\nTitle1=Uno\r\nFILE2=dos.mp3\r\nNumberOfEntries=2\r\n");

    SharedFileList list;
    const QByteArray srd = "*/home/dj/Compartido/\r\n" +
                           SharedFileList::fileLine("uno.mp3", 3456000, "Uno", "El Grupo") + "\r\n" +
                           SharedFileList::fileLine("caf\xe9.wav", 44, "", "") + "\r\n*/tmp/\r\n" +
                           SharedFileList::fileLine("dos.mp3", 0, "", "") + "\r\n";
    // The srdfiles target takes the first line as the "name;size" request and the rest as the
    // file; both seeds share one text but ask for different entries.
    seed("srdfiles", QStringLiteral("found"), "uno.mp3;3456000\n" + srd);
    seed("srdfiles", QStringLiteral("gone"), "dos.mp3;0\n" + srd);
    // 0x02 picks scripts[2], recibedb.php; the file line is percent-encoded so its bytes arrive as
    // one Archivos form value.
    seed("service", QStringLiteral("recibedb"),
         "\x02usuario=pepe&password=x&Archivos=" +
             QByteArray(SharedFileList::fileLine("uno.mp3", 3456000, "Uno", "El Grupo") + "\r\n").toPercentEncoding());
}

void protocolTexts() {
    const QList<QByteArray> result = {"nombre=Uno y dos.mp3", "tamanio=3456000", "usuario=pepe", "ip=10.0.0.7",
                                      "puerto=21", "conexiones=4", "titulo=Uno", "autor=El Grupo", "tipo=mp3"};
    seed("comma_text", QStringLiteral("reply"), CommaText::join(result, CommaText::Quote::WholeItem) + "\r\n" +
                                                    CommaText::join(result, CommaText::Quote::Value));
    seed("comma_text", QStringLiteral("quotes"), CommaText::join({"a\"b", "", "c,d", "e f"}));

    DownloadEntry half;
    half.nombre = QStringLiteral("a.mp3");
    half.pctaje = QStringLiteral("50%");
    half.sizekb = QStringLiteral("3,375KB");
    half.user = QStringLiteral("usuario1");
    half.ip = QStringLiteral("10.0.0.5");
    half.puerto = QStringLiteral("21");
    half.size = QStringLiteral("3456000");
    half.titulo = QStringLiteral("My Song");
    DownloadEntry quoted = half;
    // An entry with ID 7, a name holding a comma and double quotes, and one empty address, so the
    // DownLst round trip meets quoting and empty fields.
    quoted.id = 7;
    quoted.nombre = QStringLiteral("b, \"c\".mp3");
    quoted.ips = {QStringLiteral("10.0.0.5"), QString()};
    seed("downlst", QStringLiteral("DownLst.dat"), DownloadListFile::text({half, quoted}));

    // 0x05 % 5 is 0, so this body goes to login.php; 0x03 picks busca.php and 0x01 logout.php
    // below.
    seed("service", QStringLiteral("login"), "\x05&usuario=pepe&password=x&version=2.65&IPLocal=10.0.0.7&puerto=21");
    seed("service", QStringLiteral("busca"), "\x03usuario=ana&cadena=Cancion");
    seed("service", QStringLiteral("logout"), "\x01usuario=pepe&password=%41+b");

    // The first byte 0x07 makes the FTP target feed this session 8 bytes at a time.
    seed("ftp_command", QStringLiteral("session"),
         "\x07USER anonymous\r\nPASS x@y\r\nTYPE I\r\nPORT 127,0,0,1,200,10\r\nPASV\r\nCWD /\r\n"
         "RETR uno.mp3;3456000\r\nREST 100\r\nLIST\r\nQUIT\r\n");
    // 0x05 gives pieces of 6 bytes; the 230 reply spans several lines.
    seed("ftp_reply", QStringLiteral("session"),
         "\x05" "220 Servidor listo\r\n331 Password\r\n230-Bienvenido\r\n linea\r\n230 Entra\r\n"
         "227 Entering Passive Mode (127,0,0,1,200,10)\r\n150 Abriendo\r\n226 Listo\r\n");
    // The HTTP target's piece is the first byte times 16 plus 1: 0x01 gives 17 bytes, and 0x10
    // below gives 257, more than that whole 50-byte reply.
    seed("http_reply", QStringLiteral("length"),
         "\x01HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhola!");
    seed("http_reply", QStringLiteral("to-end"), "\x10HTTP/1.1 302 Found\r\nLocation: http://h/x\r\n\r\ncuerpo");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUT\n");
        return 2;
    }
    out = QString::fromLocal8Bit(argv[1]);
    // songs() writes here first; the folder is removed at the end, though an exit(1) in seed or
    // readAll leaves it behind.
    QDir().mkpath(out + QStringLiteral("/.scratch"));
    songs();
    dataFiles();
    protocolTexts();
    QDir(out + QStringLiteral("/.scratch")).removeRecursively();
    return 0;
}
