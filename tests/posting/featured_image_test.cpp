// Featured images: the type told by the bytes, a safe upload name, and the worker posting to a
// Blogger peer with pages whose image is good, hostile or out of reach: a good one goes at the
// top of the post, every other leaves the post without it and one log line says why.
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "posting/featured_image.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "testsupport/testsupport.h"
#include "web/http_peer_fixture.h"

namespace qm {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
const std::string kGif = "GIF89a\x01\x00\x01\x00";
const std::string kWebp("RIFF\x1a\0\0\0WEBPVP8L", 16);

TEST(FeaturedImage, TypeByBytesAndSafeNames)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string type;
    } types[] = {
        {"PNG", kPng, "image/png"},
        {"JPEG", kJpeg, "image/jpeg"},
        {"GIF87a", "GIF87a....", "image/gif"},
        {"GIF89a", kGif, "image/gif"},
        {"WebP", kWebp, "image/webp"},
        {"RIFF that is no WebP", std::string("RIFF\x1a\0\0\0WAVEfmt ", 16), ""},
        {"an HTML page", "<html><body>image</body></html>", ""},
        {"a PNG cut before its magic ends", kPng.substr(0, 7), ""},
        {"nothing", "", ""},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(imageTypeOf(t.bytes), t.type);
    }
    const struct {
        const char* address;
        const char* type;
        const char* name;
    } names[] = {
        {"http://a.test/img/Harbour_2.PNG?w=200", "image/png", "Harbour_2.png"},
        {"http://a.test/x/../../etc/passwd", "image/jpeg", "passwd.jpg"},
        {"http://a.test/a%20b\";rm -rf.jpeg", "image/gif", "a-20b--rm--rf.gif"},
        {"http://a.test/", "image/webp", "image.webp"},
        {"http://a.test/.htaccess", "image/png", "htaccess.png"},
        {"http://a.test/---", "image/png", "image.png"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.address);
        EXPECT_EQ(imageFileName(n.address, n.type), n.name);
    }
    EXPECT_EQ(imageFileName("http://a.test/" + std::string(100, 'x') + ".png", "image/png"),
              std::string(64, 'x') + ".png");
}

TEST(FeaturedImage, TheOptionsAndTheirLimits)
{
    ProjectOptions options;
    EXPECT_FALSE(postFlag(options, option::kFeaturedImage));  // off by default
    EXPECT_EQ(postImageMaxBytes(options), 5120u * 1024);
    const struct {
        const char* value;
        bool taken;
        std::size_t bytes;
    } cases[] = {
        {"64", true, 64 * 1024},      {" 32768 ", true, 32768u * 1024}, {"5120", true, 5120u * 1024},
        {"0", false, 5120u * 1024},   {"32769", false, 5120u * 1024},   {"-5", false, 5120u * 1024},
        {"1e3", false, 5120u * 1024}, {"", false, 5120u * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ProjectOptions o;
        const Status set = setPostOption(o, option::kImageMaxKb, c.value);
        EXPECT_EQ(set.ok(), c.taken);
        if (!set.ok()) {
            EXPECT_EQ(set.error(), std::string("The option \"image_max_kb\" takes a whole number from 1 to 32768, "
                                               "not \"") +
                                       c.value + "\".");
        }
        EXPECT_EQ(postImageMaxBytes(o), c.bytes);
    }
    // A value written into the file by hand is held to the same limits.
    options[std::string(option::kImageMaxKb)] = "999999999";
    EXPECT_EQ(postImageMaxBytes(options), 32768u * 1024);
}

// Latin-1 bytes as the JSON text the HTTP peer reads back into the same bytes.
std::string latin1(const std::string& bytes)
{
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The peak memory of this process, in KiB (Linux).
long peakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST(FeaturedImage, AGoodImageTopsThePostAndABadOneNeverStopsIt)
{
    constexpr std::size_t kCapKb = 1024;
    constexpr std::chrono::milliseconds kDeadline{3000};
    const struct {
        const char* name;
        std::string image;  // the page's og:image
        bool accepted;
        std::string why;  // in the log line of one that is not
    } rows[] = {
        {"a PNG, its address relative to the page", "/img/png", true, ""},
        {"a JPEG", "/img/jpeg", true, ""},
        {"a GIF, up a folder", "../img/gif", true, ""},
        {"a WebP", "/img/webp", true, ""},
        {"a body declared 2 GB long", "/img/huge", false, "The image is larger than 1024 KiB (image_max_kb)."},
        {"a body that never ends", "/img/flood", false, "The image is larger than 1024 KiB (image_max_kb)."},
        {"an HTML page sent as image/png", "/img/page", false, "The address gives no PNG, JPEG, GIF or WebP image."},
        {"a file address", "file:///etc/passwd", false, ""},
        {"a redirect to a file address", "/img/tofile", false, ""},
        {"a redirect loop", "/img/loop", false, HttpClient::kTooManyRedirectsMessage},
        {"a missing image", "/img/missing", false, "HTTP/1.1 404 Not Found"},
        {"a server too slow to finish", "/img/slow", false, transferTooLongMessage(kDeadline)},
    };
    json routes = {
        {"/img/png", {{"body", latin1(kPng)}, {"headers", {{"Content-Type", "image/png"}}}}},
        // The bytes count, not the type the server names.
        {"/img/jpeg", {{"body", latin1(kJpeg)}, {"headers", {{"Content-Type", "text/plain"}}}}},
        {"/img/gif", {{"body", latin1(kGif)}}},
        {"/img/webp", {{"body", latin1(kWebp)}, {"headers", {{"Content-Type", "image/webp"}}}}},
        {"/img/huge", {{"body_size", 2147483648LL}, {"headers", {{"Content-Type", "image/png"}}}}},
        {"/img/flood", {{"endless", true}, {"headers", {{"Content-Type", "image/png"}}}}},
        {"/img/page",
         {{"body", "<html><body><p>Not an image</p></body></html>"}, {"headers", {{"Content-Type", "image/png"}}}}},
        {"/img/tofile", {{"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}}},
        {"/img/loop", {{"status", 302}, {"headers", {{"Location", "{base}/img/loop2"}}}}},
        {"/img/loop2", {{"status", 302}, {"headers", {{"Location", "{base}/img/loop"}}}}},
        {"/img/missing", {{"status", 404}}},
        {"/img/slow", {{"trickle_ms", 50}}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        routes["/p/" + std::to_string(i) + ".html"] = {
            {"body", "<html><head><title>Tides & Harbours</title><meta name=\"description\" content=\"Tides\"><meta "
                     "property=\"og:image\" content=\"" +
                         rows[i].image + "\"></head><body><p>Hello</p></body></html>"}};
    test::TempDir dir;
    test::HttpPeer site;
    ASSERT_TRUE(site.start(json{{"routes", routes}}.dump()));
    test::XmlRpcPeer blog;
    ASSERT_TRUE(blog.start(dir.file("blog.log"), {}));

    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    SharedState state(log);
    state.changeSettings([&](ProgramSettings& ps) {
        ps.endpoints.bloggerEndpoint = blog.base() + "/api/RPC2";
        ps.endpoints.bloggerDomain = "Blogger.test";
    });
    HttpClient http;
    http.setTotalTimeout(kDeadline);
    Worker::Timing timing;
    timing.afterPage = timing.idlePoll = std::chrono::milliseconds(0);
    Worker worker(state, http, 1, timing);

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        auto b = std::make_unique<Blog>();
        b->pb = true;
        b->bid = 7;
        b->user = "ann";
        b->pass = "pw";
        ASSERT_TRUE(setPostOption(b->options, option::kFeaturedImage, "on").ok());
        ASSERT_TRUE(setPostOption(b->options, option::kImageMaxKb, std::to_string(kCapKb)).ok());
        const std::size_t project = state.addProject(std::move(b));
        const std::string page = site.url("/p/" + std::to_string(i) + ".html");
        {
            state.enqueue({page, state.serialAt(project), 0, "", {}});
        }
        const std::size_t linesBefore = sink->messages().size();
        const long peakBefore = peakKb();
        std::stop_source stop;
        while (worker.cycle(stop.get_token())) {
        }
        // The post always goes out.
        const auto posts = blog.requests();
        ASSERT_FALSE(posts.empty());
        const std::string& sent = posts.back().body;
        const std::string header = xmlEscape(postHeader(page, false, "Tides & Harbours", ""));
        const Strings all = sink->messages();
        const Strings lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), " Posted message to Blogger.test blog for page (" + page + ")");
        if (row.accepted) {
            const std::string image =
                page.substr(0, page.find("/p/")) + "/img/" + row.image.substr(row.image.rfind('/') + 1);
            const std::string tag = "<img src=\"" + image + "\" alt=\"Tides &amp; Harbours\">";
            EXPECT_NE(sent.find("<string>" + xmlEscape(tag) + header), std::string::npos) << sent;
            EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            continue;
        }
        EXPECT_EQ(sent.find("&lt;img"), std::string::npos) << sent;
        EXPECT_NE(sent.find("<string>" + header), std::string::npos) << sent;
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        if (row.image.rfind("file:", 0) == 0) {
            EXPECT_EQ(lines[0], " No featured image for page (" + page +
                                    "): the page names no http or https image; the post goes without one");
            continue;
        }
        const std::string start =
            " No featured image for page (" + page + "): the image (" + site.url(row.image) + ") cannot be used (";
        EXPECT_EQ(lines[0].substr(0, start.size()), start);
        EXPECT_NE(lines[0].find(row.why + "); the post goes without it"), std::string::npos) << lines[0];
        // The transfer stops at the cap: a 2 GB body is never held.
        EXPECT_LT(peakKb() - peakBefore, 64 * 1024);
    }
    // Nothing was ever asked of a file address, through a redirect or not.
    for (const auto& r : site.requests())
        EXPECT_EQ(r.target.find("passwd"), std::string::npos) << r.target;
}

}  // namespace
}  // namespace qm
