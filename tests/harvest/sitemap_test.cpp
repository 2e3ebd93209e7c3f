/*
 * Checks reading sitemaps and unpacking compressed ones. readSitemap takes plain XML and a limit
 * and returns locations or an error text; compressed bytes must go through gunzip first, which has
 * a size cap of its own. The tests cover both document kinds, refused input and compressed data
 * that is cut, broken or far larger than it looks.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "harvest/sitemap.h"

namespace qm {
namespace {

// Packs the data in one call, so the output buffer has to be large enough from the start.
std::string gzipOf(const std::string& data)
{
    // Zeroed fields make zlib use its default allocator, which it reads during initialization.
    z_stream z{};
    // Adding 16 to the window bits asks for a gzip header and trailer in place of the zlib ones.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives an upper limit for this stream's settings, so a single Z_FINISH call can
    // reach Z_STREAM_END. The string is cut to the real length afterwards.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Sitemap, ReadsLocationsOfUrlSetsAndIndexes)
{
    // Three locations survive. The first is trimmed, the second decodes "&amp;", "&#50;" and
    // "&#x33;" to give "b=23", and the CDATA one keeps its "&" as written. The image location, the
    // unknown entity and the empty entry are left out.
    const std::string urlset =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- made by hand -->\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" xmlns:image=\"x\">\n"
        "  <url><loc> http://h/a.html </loc><lastmod>2024-01-01</lastmod></url>\n"
        "  <url><loc>http://h/q?a=1&amp;b=&#50;&#x33;</loc><image:image><image:loc>http://h/i.png</image:loc>"
        "</image:image></url>\n"
        "  <url><loc><![CDATA[http://h/c?x=1&y=2]]></loc></url>\n"
        "  <url><loc>http://h/bad&nbsp;entity</loc></url>\n"
        "  <url><loc></loc></url>\n"
        "</urlset>";
    auto r = readSitemap(urlset, 100);
    // The error is read only if the assertion fails, as a result that holds a value has no error
    // to show.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, SitemapEntries::Kind::UrlSet);
    EXPECT_EQ(r->locations, (std::vector<std::string>{"http://h/a.html", "http://h/q?a=1&b=23", "http://h/c?x=1&y=2"}));
    EXPECT_FALSE(r->cut);

    auto index = readSitemap("<sitemapindex><sitemap><loc>http://h/s1.xml</loc></sitemap>"
                             "<sitemap><loc>http://h/s2.xml.gz</loc></sitemap></sitemapindex>",
                             100);
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->kind, SitemapEntries::Kind::Index);
    EXPECT_EQ(index->locations, (std::vector<std::string>{"http://h/s1.xml", "http://h/s2.xml.gz"}));

    // The limit of 2 is below the three usable locations, so the first two are returned and cut is
    // set, with no error.
    auto few = readSitemap(urlset, 2);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->locations.size(), 2u);
    EXPECT_TRUE(few->cut);
    EXPECT_TRUE(readSitemap("<urlset/>", 5));
}

TEST(Sitemap, RefusesWhatIsNoSitemap)
{
    // Any DOCTYPE gives the DTD error, even a bare one without entities, except that of an HTML
    // page, which counts as not being a sitemap. Well-formed XML with another root, such as a
    // feed, gets that same error. So do bytes that start like gzip, as readSitemap does not
    // unpack.
    const struct {
        const char* name;
        std::string document;
        const char* error;
    } cases[] = {
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
         "<urlset><url><loc>&lol2;</loc></url></urlset>",
         kSitemapDtdRefused},
        {"external entity",
         "<!DOCTYPE u [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><urlset><url><loc>&x;</loc></url></urlset>",
         kSitemapDtdRefused},
        {"html page", "<!doctype html><html><body><a href='/x'>x</a></body></html>", kSitemapNotXml},
        {"doctype of a sitemap", "<!DOCTYPE urlset><urlset></urlset>", kSitemapDtdRefused},
        {"html without doctype", "<html><body>hello</body></html>", kSitemapNotXml},
        {"plain text", "http://h/a.html\nhttp://h/b.html\n", kSitemapNotXml},
        {"empty", "", kSitemapNotXml},
        {"binary", std::string("\x1f\x8b\x08\x00garbage", 12), kSitemapNotXml},
        {"feed", "<rss><channel><item><link>http://h/</link></item></channel></rss>", kSitemapNotXml},
    };
    for (const auto& c : cases) {
        auto r = readSitemap(c.document, 100);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(Sitemap, GzipWithinItsCap)
{
    const std::string doc = "<urlset><url><loc>http://h/a</loc></url></urlset>";
    const std::string packed = gzipOf(doc);
    ASSERT_TRUE(looksGzipped(packed));
    EXPECT_FALSE(looksGzipped(doc));
    auto back = gunzip(packed, 1 << 20);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc);

    // A bomb: 64 MiB of blanks in some 64 KiB; inflating stops at the cap.
    const std::string bomb = gzipOf(std::string(std::size_t{64} << 20, ' '));
    // The packed size gives no warning, so the cap has to be applied to the output.
    EXPECT_LT(bomb.size(), std::size_t{1} << 20);
    auto burst = gunzip(bomb, std::size_t{1} << 20);
    ASSERT_FALSE(burst);
    // The wording shows that the cap stopped it and not damaged data.
    EXPECT_NE(burst.error().find("more than"), std::string::npos);

    // Half a stream is an error, not a shortened document. The next line has the two gzip mark
    // bytes but no valid header after them.
    EXPECT_FALSE(gunzip(packed.substr(0, packed.size() / 2), 1 << 20));
    EXPECT_FALSE(gunzip("\x1f\x8b garbage", 1 << 20));
}

}  // namespace
}  // namespace qm
