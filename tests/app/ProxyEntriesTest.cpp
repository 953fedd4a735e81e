/*
 * Checks the text format that links proxy settings to the four host and port edits.
 * applyProxyEntries reads a "scheme=host:port" list and returns new ProxyFields built over the old
 * ones. proxyEntriesFromGnome and proxyEntriesFromEnvironment each build such a list from their
 * own source. The last check feeds the environment builder's output straight into the import.
 */
#include "app/ProxyEntries.h"

#include <gtest/gtest.h>

TEST(ProxyEntries, FillTheFourEditsFromTheEntries) {
    // The old values show which fields an entry list replaces and which survive: a scheme with no
    // entry has its host emptied but keeps its port.
    const ProxyFields before{QStringLiteral("oldftp"), QStringLiteral("2100"), QStringLiteral("oldhttp"),
                             QStringLiteral("8000")};
    // Entries may be split by ';' or ','. Scheme names match in any case, while the letters of a
    // host are kept as written. An entry for a scheme other than http or ftp, such as socks,
    // changes nothing, so both hosts are emptied.
    struct {
        const char* entries;
        ProxyFields after;
    } const cases[] = {
        {"http=proxy:8080;ftp=proxy:2121", {"proxy", "2121", "proxy", "8080"}},
        {"http=proxy:8080", {"", "2100", "proxy", "8080"}},               // no ftp entry: host emptied, port kept
        {"ftp=files,http=web:3128", {"files", "2100", "web", "3128"}},     // a host without a port keeps the port
        {"HTTP=Proxy:81;FTP=ftp.example.org:21", {"ftp.example.org", "21", "Proxy", "81"}},
        {"http=h:12345678901234", {"", "2100", "h1234", "1234567890"}},   // 10 port characters; the rest stays
        {"socks=s:1080", {"", "2100", "", "8000"}},
    };
    for (const auto& c : cases) {
        // The four field checks don't name their case, so the trace labels any failure with the
        // entry text.
        SCOPED_TRACE(c.entries);
        const ProxyFields got = applyProxyEntries(QString::fromLatin1(c.entries), before);
        EXPECT_EQ(got.hostFtp, c.after.hostFtp);
        EXPECT_EQ(got.portFtp, c.after.portFtp);
        EXPECT_EQ(got.hostHttp, c.after.hostHttp);
        EXPECT_EQ(got.portHttp, c.after.portHttp);
    }
}

TEST(ProxyEntries, ComeFromGnomeOnlyInManualMode) {
    // Only "manual" gives entries, http before ftp, joined by ';'. A scheme with an empty host and
    // port 0 is left out. "none" and "auto" give an empty list even when hosts are set.
    struct {
        const char* mode;
        const char* httpHost;
        int httpPort;
        const char* ftpHost;
        int ftpPort;
        const char* entries;
    } const cases[] = {
        {"manual", "proxy", 8080, "proxy", 2121, "http=proxy:8080;ftp=proxy:2121"},
        {"manual", "proxy", 8080, "", 0, "http=proxy:8080"},
        {"manual", "", 0, "files", 21, "ftp=files:21"},
        {"manual", "", 0, "", 0, ""},
        {"none", "proxy", 8080, "proxy", 2121, ""},
        {"auto", "proxy", 8080, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(proxyEntriesFromGnome(QString::fromLatin1(c.mode), QString::fromLatin1(c.httpHost), c.httpPort,
                                        QString::fromLatin1(c.ftpHost), c.ftpPort),
                  QString::fromLatin1(c.entries));
    }
}

TEST(ProxyEntries, ComeFromTheEnvironmentVariables) {
    struct {
        const char* http;
        const char* ftp;
        const char* entries;
    } const cases[] = {
        {"http://proxy:8080/", "ftp://proxy:2121", "http=proxy:8080;ftp=proxy:2121"},
        {"proxy:3128", "", "http=proxy:3128"},
        {"http://user:pw@proxy.example.org:8080", "", "http=proxy.example.org:8080"},
        {"", "files.example.org", "ftp=files.example.org"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.http);
        EXPECT_EQ(proxyEntriesFromEnvironment(QString::fromLatin1(c.http), QString::fromLatin1(c.ftp)),
                  QString::fromLatin1(c.entries));
    }
    // Either source feeds the same import.
    const ProxyFields got = applyProxyEntries(proxyEntriesFromEnvironment(QStringLiteral("http://proxy:8080/"),
                                                                         QStringLiteral("ftp://proxy:2121")),
                                              {});
    // Starting from empty fields, every value comes from the entries: ftp gets proxy and 2121,
    // http gets proxy and 8080.
    EXPECT_EQ(got, (ProxyFields{"proxy", "2121", "proxy", "8080"}));
}
