/*
 * Tests CommaText, which joins byte strings into one comma-separated line and splits such a line
 * back, and its value lookup over name=value items. The default join quotes only the part after
 * '=' when it holds a comma, blank or quote, while Quote::WholeItem quotes the whole item; inner
 * quotes are doubled in both. Splitting reads either form.
 */
#include "common/CommaText.h"

#include <gtest/gtest.h>

using Items = QList<QByteArray>;

TEST(CommaText, WritesTheDownloadListExampleLine) {
    const Items items{"ID=0", "nombre=a.mp3", "pctaje=50%", "sizekb=3,375KB", "estado=Bajando", "user=usuario1",
                      "ip=10.0.0.5", "puerto=21", "size=3456000", "titulo=My Song", "autor=", "tipo=", "ips="};
    const QByteArray line = "ID=0,nombre=a.mp3,pctaje=50%,sizekb=\"3,375KB\",estado=Bajando,user=usuario1,"
                            "ip=10.0.0.5,puerto=21,size=3456000,titulo=\"My Song\",autor=,tipo=,ips=";
    // The comma in sizekb and the blank in titulo are why those values get quotes; empty values
    // such as autor= stay bare.
    EXPECT_EQ(CommaText::join(items), line);
    EXPECT_EQ(CommaText::split(line), items);
}

TEST(CommaText, WholeItemQuotingForServiceReplies) {
    const Items items{"nombre=a b.mp3", "autor=", "x=a\"b"};
    EXPECT_EQ(CommaText::join(items, CommaText::Quote::WholeItem), "\"nombre=a b.mp3\",autor=,\"x=a\"\"b\"");
    EXPECT_EQ(CommaText::join(items), "nombre=\"a b.mp3\",autor=,x=\"a\"\"b\"");
    // Split must undo whole-item quoting as well, including the doubled quote.
    EXPECT_EQ(CommaText::split(CommaText::join(items, CommaText::Quote::WholeItem)), items);
}

TEST(CommaText, QuotingRoundTrips) {
    const QList<Items> lists{
        {"titulo=a \"quoted\", title", "x"},
        {"tab\there", "bell\a", "cr\r\nlf"},
        {"", ""},
        {"a", "", "b"},
        {"=a b", "a b=c", "x y=1"},
        {"\"", "\"\"", ",", " "},
        {"ñandú=€", "x"},
    };
    // Each list must come back unchanged after a join and a split: quotes, commas, control bytes,
    // line breaks, empty items, a leading '=' and non-ASCII UTF-8.
    for (const Items& items : lists)
        EXPECT_EQ(CommaText::split(CommaText::join(items)), items) << CommaText::join(items).constData();
}

TEST(CommaText, OneEmptyItemAndNoItems) {
    // A single empty item is written as two quote marks so that it differs from an empty list,
    // which joins to nothing.
    EXPECT_EQ(CommaText::join({QByteArray()}), "\"\"");
    EXPECT_EQ(CommaText::split("\"\""), Items{QByteArray()});
    EXPECT_EQ(CommaText::join({}), "");
    EXPECT_EQ(CommaText::split(""), Items{});
    EXPECT_EQ(CommaText::split("  \t "), Items{});
}

TEST(CommaText, ReadingSplitsAtUnquotedBlanksAndControlBytes) {
    struct Case {
        QByteArray text;
        Items items;
    };
    // Spaces around commas are dropped, and each comma ends an item, even an empty one. Tab, byte
    // 1 and NUL end an item like a blank. An unclosed quote runs to the end, and text right after
    // a closing quote joins the same item.
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"a, b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"a\tb\x01" "c", {"a", "b", "c"}},
        {"\"open to the end", {"open to the end"}},
        {"\"a\"b,c", {"ab", "c"}},
        {"\"titulo=My Song\",x", {"titulo=My Song", "x"}},
        {QByteArray("a\0b", 3), {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommaText::split(c.text), c.items) << c.text.constData();
}

TEST(CommaText, ValueLooksUpTheFirstNameIgnoringCase) {
    // The lookup takes the first match, so nombre=second is never returned. The value is
    // everything after the first '='. An item without '=' or an absent name gives empty.
    const Items items{"Nombre=x.mp3", "titulo=a=b", "nombre=second", "junk"};
    EXPECT_EQ(CommaText::value(items, "NOMBRE"), "x.mp3");
    EXPECT_EQ(CommaText::value(items, "titulo"), "a=b");
    EXPECT_EQ(CommaText::value(items, "autor"), "");
    EXPECT_EQ(CommaText::value(items, "junk"), "");
}
