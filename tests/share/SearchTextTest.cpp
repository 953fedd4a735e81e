// The search text checks, the busca.php body, and reading the reply's lines into results.
#include "share/SearchResult.h"
#include "share/SearchText.h"

#include "net/NetTestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {
const QString kShort = QStringLiteral("El texto de busqueda es muy corto, deben ser por lo menos 3 caracteres.");
const QString kCharacters = QStringLiteral("El texto de busqueda no puede contener estos caracteres: \\ / : * ? \" < > |");
const QString kWord = QStringLiteral("No puedes buscar eso.");
} // namespace

// Every text is checked alone. "mp3" is refused while "MP3" and "mp3 x" pass, so the word check
// looks at the whole text and is case-sensitive. "" and "ab" are too short.
TEST(SearchText, EachCheckReplacesTheOneBefore) {
    const struct {
        QString text, problem;
    } cases[] = {
        {"ab", kShort},          {"", kShort},          {"abc", ""},           {"MP3", ""},
        {"mp3", kWord},          {".wa", kWord},        {"Wav", ""},           {"a/b c", kCharacters},
        {"a:", kCharacters},     {"x|", kCharacters},   {"\"x\"", kCharacters}, {"<x>", kCharacters},
        {"\\\\x", kCharacters},  {"a*?", kCharacters},  {"mp3 x", ""},         {"los lobos", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchTextProblem(c.text), c.problem) << c.text.toStdString();
    // Partial forms such as ".mp" and ".wa" are refused along with the full extensions.
    for (const char* word : {"mp3", ".mp3", "mp2", ".mp2", "mpg", ".mpg", "mpeg", ".mpeg", ".mp", "wav", ".wav", ".wa"})
        EXPECT_EQ(searchTextProblem(QString::fromLatin1(word)), kWord) << word;
}

TEST(SearchText, BodyIsFormEncodedInTheServiceCodePage) {
    // '_' is escaped as %5F and the space becomes '+'.
    EXPECT_EQ(searchBody("ana_1", QStringLiteral("Los Lobos")), "usuario=ana%5F1&cadena=Los+Lobos");
    // The user is passed as bytes already in Windows-1252 (0xF1). The text is converted to that
    // code page, so € becomes %80 and ó becomes %F3.
    EXPECT_EQ(searchBody("Pe\xF1" "a", QStringLiteral("€ canción")), "usuario=Pe%F1a&cadena=%80+canci%F3n");
    // '&' and '=' are escaped so the search text cannot add fields to the body.
    EXPECT_EQ(searchBody("ana", QStringLiteral("canción & más=1")),
              "usuario=ana&cadena=canci%F3n+%26+m%E1s%3D1");
}

TEST(SearchResult, ReadsNamedItemsInAnyOrderAndLetterCase) {
    // Quoted items may hold commas, as the title does. The title's 0xF3 byte is read as ó.
    const SearchResult full = SearchResult::fromReplyLine(
        "\"nombre=Uno Dos.mp3\",tamanio=3456000,usuario=beto,ip=10.0.0.5,puerto=2122,conexiones=3,"
        "\"titulo=Canci\xF3n, tres\",\"autor=Los Lobos\",tipo=mp3");
    EXPECT_EQ(full.nombre, QStringLiteral("Uno Dos.mp3"));
    // 3456000 / 1024 = 3375, shown with a thousands comma and "KB". bytes keeps the raw number.
    EXPECT_EQ(full.sizeText, QStringLiteral("3,375KB"));
    EXPECT_EQ(full.bytes, QStringLiteral("3456000"));
    EXPECT_EQ(full.usuario, QStringLiteral("beto"));
    // ping is not in the reply line and reads "?".
    EXPECT_EQ(full.ping, QStringLiteral("?"));
    EXPECT_EQ(full.ip, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(full.puerto, QStringLiteral("2122"));
    EXPECT_EQ(full.conexiones, QStringLiteral("3"));
    EXPECT_EQ(full.titulo, QStringLiteral("Canción, tres"));
    EXPECT_EQ(full.autor, QStringLiteral("Los Lobos"));
    EXPECT_EQ(full.tipo, QStringLiteral("mp3"));

    // Order, extra items and letter case of the names do not matter; what is missing is empty.
    const SearchResult sparse =
        SearchResult::fromReplyLine("extra=1,TAMANIO=0,Tipo=wav,NOMBRE=b.wav,autor=\"A \"\"B\"\"\"");
    EXPECT_EQ(sparse.nombre, QStringLiteral("b.wav"));
    EXPECT_EQ(sparse.sizeText, QStringLiteral("0KB"));
    EXPECT_EQ(sparse.tipo, QStringLiteral("wav"));
    EXPECT_EQ(sparse.autor, QStringLiteral("A \"B\""));
    EXPECT_TRUE(sparse.titulo.isEmpty());
    EXPECT_TRUE(sparse.usuario.isEmpty());
    EXPECT_TRUE(sparse.ip.isEmpty());
}

TEST(SearchResult, SizeThatIsNoNumberIsAConversionError) {
    // A size that is empty, missing, negative or fractional throws std::invalid_argument.
    for (const char* line : {"nombre=a,tamanio=12x", "nombre=a,tamanio=", "nombre=a", "tamanio=-5", "tamanio=1.5"})
        EXPECT_THROW(SearchResult::fromReplyLine(line), std::invalid_argument) << line;
}

TEST(SearchResult, LinesSplitAtEveryLineEnd) {
    // CRLF, LF and a lone CR each end a line, and empty lines are dropped, so "\r\n\n" gives no
    // lines.
    EXPECT_EQ(SearchResult::replyLines("a\r\nb\nc\rd"), (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(SearchResult::replyLines("a\r\n"), QList<QByteArray>{"a"});
    EXPECT_TRUE(SearchResult::replyLines("").isEmpty());
    EXPECT_TRUE(SearchResult::replyLines("\r\n\n").isEmpty());
}
