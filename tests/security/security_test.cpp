// Hostile input against the places it could do harm: project-file fields (SQL), XML-RPC
// requests, passwords in output and files, the key file, HTTPS certificates, local files.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/text.h"
#include "posting/worker.h"
#include "posting/xmlrpc_peer_log.h"
#include "project/password.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/settings.h"
#include "project/sqlite.h"
#include "testsupport/testsupport.h"
#include "urls/url_lists.h"
#include "web/http_peer_fixture.h"

namespace qm {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

// --- SQL ---------------------------------------------------------------------------------------

std::vector<std::string> hostileTexts()
{
    // The text is 1,048,576 bytes long, with the quote near its start and the semicolon near its
    // middle, so a cut or a wrongly ended literal shows at different depths.
    std::string big(1 << 20, 'x');
    big[100] = '\'';
    big[500000] = ';';
    // The length 11 counts both NUL bytes of that entry; built without it, the string would stop
    // after "nul".
    return {
        "it's \"quoted\" `back`",
        "'; drop table url; --",
        "x' or '1'='1",
        "a -- b ; c /* d */",
        std::string("nul\0inside\0", 11),
        "\x01\x7f\xff\xe9 8-bit \r only-CR",
        "back\\slash %_ ?1 :x @y $z",
        "form\ffeed",
        big,
    };
}

// Returns the schema as one text, sorted by name so that two files with the same tables give equal
// results. A table, index or trigger that was added, dropped or altered changes the text.
std::string schemaOf(const std::string& path)
{
    sql::Database db;
    EXPECT_TRUE(db.open(path, sql::Database::Mode::OpenExisting)) << db.message();
    sql::Statement st;
    EXPECT_TRUE(st.prepare(db, "select type, name, sql from sqlite_master order by name")) << db.message();
    std::string out;
    while (st.step() == sql::Statement::Step::Row)
        for (int c = 0; c < 3; ++c)
            out += std::string(st.columnText(c)) + "\n";
    return out;
}

// The order of the members matters: the log is built from the sink and the state from the log, and
// they are destroyed in reverse.
struct Project {
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    SharedState state{log};
};

TEST(HostileSql, EveryFieldIsStoredAndReadBackByteExactWithTheSchemaUntouched)
{
    // The configuration folder is moved into the temp folder before the first project is made,
    // because the key that seals passwords lives below it.
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    std::string reference;
    {
        Project p;
        ASSERT_TRUE(newProject(p.state, dir.file("reference.qmp")).ok);
        // Taken from a project that never received any of the texts, so it can serve as the
        // yardstick for each later file.
        reference = schemaOf(dir.file("reference.qmp"));
    }
    const auto texts = hostileTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& h = texts[i];
        // The file format keeps an apostrophe of a text field as a form feed, so a typed form
        // feed reads back as an apostrophe; sealed passwords and dates, and every other byte,
        // come back as they went in.
        auto stored = [](std::string t) {
            // For example, "form\ffeed" is expected back as "form'feed", while "it's" is expected
            // unchanged.
            std::replace(t.begin(), t.end(), '\f', '\'');
            return t;
        };
        const std::string path = dir.file("p" + std::to_string(i) + ".qmp");
        SCOPED_TRACE("case " + std::to_string(i));
        AccountFields f;
        f.bid = 3;
        // The ending differs per field, so swapped columns are noticed. It also follows the
        // special bytes, so a value cut at a NUL or a quote loses it and fails the comparison.
        f.user = h + "u";
        f.pass = h + "p";
        f.url = h + "url";
        f.wuser = h + "wu";
        f.wpass = h + "wp";
        f.wurl = h + "wurl";
        f.cat = h + "cat";
        f.sig = h + "sig";
        f.pb = f.pw = true;
        {
            // This state ends with the block. The one that loads the file afterwards is new, so
            // what it holds can only have come from the file.
            Project p;
            const auto made = newProject(p.state, path);
            ASSERT_TRUE(made.ok && made.project);
            ASSERT_TRUE(saveChanges(p.state, *made.project, f).ok);
            // The row count is checked along with success: the text must add exactly one row,
            // whatever SQL it resembles.
            ASSERT_EQ(addUrl(p.state, *made.project, h).rows, 1u);
            ASSERT_EQ(addUrl(p.state, *made.project, "second").rows, 1u);
            ASSERT_EQ(addExclude(p.state, *made.project, h).rows, 1u);
            std::int32_t id = 0;
            {
                id = p.state.projects().at(*made.project)->urlIds[0];
                // The stamp goes to the file by path and row id, not through the open project, so
                // the date is seen only after the load below.
                ASSERT_TRUE(stampUrlDate(path, id, h + "date").ok());
            }
        }
        Project p;
        const auto loaded = loadProject(p.state, path);
        ASSERT_TRUE(loaded.ok && loaded.project);
        const Blog& b = *p.state.projects().at(*loaded.project);
        const AccountFields back = AccountFields::of(b);
        // The two passwords are compared without stored(), since they are sealed and keep a form
        // feed. EXPECT_TRUE with the sizes keeps a failure from printing a megabyte of text.
        for (const auto& [got, want] : std::vector<std::pair<std::string, std::string>>{{back.user, stored(f.user)},
                                                                                        {back.pass, f.pass},
                                                                                        {back.url, stored(f.url)},
                                                                                        {back.wuser, stored(f.wuser)},
                                                                                        {back.wpass, f.wpass},
                                                                                        {back.wurl, stored(f.wurl)},
                                                                                        {back.cat, stored(f.cat)},
                                                                                        {back.sig, stored(f.sig)}})
            EXPECT_TRUE(got == want) << "read back " << got.size() << " bytes for " << want.size();
        ASSERT_EQ(b.urlTexts.size(), 2u);
        // The stamped entry sorts by its date text; find it by its id.
        for (std::size_t k = 0; k < 2; ++k) {
            // This entry was never stamped, so its date must still be empty; a stamp that reached
            // more than its own row would show here.
            if (b.urlTexts[k] == "second") {
                EXPECT_EQ(b.urlDates[k], "");
            } else {
                EXPECT_TRUE(b.urlTexts[k] == stored(trim(h)));  // Add trims the typed text
                EXPECT_TRUE(b.urlDates[k] == h + "date");
            }
        }
        ASSERT_EQ(b.excludeTexts.size(), 1u);
        EXPECT_TRUE(b.excludeTexts[0] == stored(trim(h)));
        EXPECT_EQ(schemaOf(path), reference);
    }
}

// --- XML-RPC requests ---------------------------------------------------------------------------

std::string xmlUnescape(const std::string& s)
{
    // Works in one pass and never looks again at what it has produced, so "&amp;lt;" gives "&lt;"
    // and not "<". A second pass would hide text that was escaped once too few or too many times.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        static const std::pair<const char*, char> entities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool known = false;
        for (const auto& [e, c] : entities) {
            if (s.compare(i, std::strlen(e), e) == 0) {
                out += c;
                // The loop's own increment takes the last step: for "&lt;" at 0, i becomes 3 here
                // and 4 at the next turn.
                i += std::strlen(e) - 1;
                known = true;
                break;
            }
        }
        // Numeric references such as "&#39;" are not in the table either, so they throw in the
        // same way.
        if (!known)
            throw std::runtime_error("a bare '&' at " + std::to_string(i));
    }
    return out;
}

// A small well-formedness check of an XML-RPC text: every "<" opens or closes one of the
// protocol's elements, in nesting order, and every "&" begins an entity. Returns the
// unescaped texts of the <string> elements in order.
std::vector<std::string> xmlRpcStrings(const std::string& body)
{
    // The whole text between "<" and ">" must be one of these names, so a tag with attributes or a
    // self-closing one such as "<value/>" is refused too.
    static const std::set<std::string> names = {"methodCall", "methodName", "params", "param", "value",
                                                "string",     "boolean",    "int",    "i4",    "array",
                                                "data",       "struct",     "member", "name"};
    std::vector<std::string> stack, strings;
    std::size_t i = 0;
    // The declaration has to be skipped here, as its "?xml" would otherwise be refused as an
    // unknown element.
    if (body.rfind("<?xml version=\"1.0\"?>", 0) == 0)
        i = body.find("?>") + 2;
    std::string text;
    bool leaf = false;  // no element opened since the last start tag
    while (i < body.size()) {
        if (body[i] != '<') {
            text += body[i++];
            continue;
        }
        const auto close = body.find('>', i);
        if (close == std::string::npos)
            throw std::runtime_error("an unclosed tag");
        std::string tag = body.substr(i + 1, close - i - 1);
        const bool end = !tag.empty() && tag[0] == '/';
        if (end)
            tag.erase(0, 1);
        if (!names.count(tag))
            throw std::runtime_error("an unknown element <" + tag + ">");
        if (end) {
            if (stack.empty() || stack.back() != tag)
                throw std::runtime_error("</" + tag + "> closes nothing open");
            // A <value> with text and no type element is a string too.
            if (tag == "string" || (tag == "value" && leaf))
                strings.push_back(xmlUnescape(text));
            else
                xmlUnescape(text);
            stack.pop_back();
            // In "<value><string>a</string></value>" the inner end tag clears the flag, so the
            // closing "</value>" does not add a second, empty string. The same holds for a value
            // around an int.
            leaf = false;
        } else {
            // The result is dropped; the call is made for its exception, so that a bare "&"
            // between tags is found as well.
            xmlUnescape(text);
            stack.push_back(tag);
            leaf = true;
        }
        text.clear();
        i = close + 1;
    }
    if (!stack.empty())
        throw std::runtime_error("<" + stack.back() + "> left open");
    return strings;
}

// Runs a real Worker against a local peer. A test calls startPeer(), adds projects, queues pages
// and then calls drain(); after that it reads what the peer received or what the log kept. The
// state and the client are declared after the log and the peer they work with, so they are
// destroyed first.
class WorkerSecurity : public ::testing::Test {
protected:
    TempDir dir;
    test::XmlRpcPeer peer;
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Log log{sink};
    SharedState state{log};
    HttpClient http;
    std::string site;

    void SetUp() override
    {
        site = dir.file("site");
        std::filesystem::create_directories(site);
        // Decoded, the title contains "</string>" and a bare "&", and the body contains "]]>".
        // Page text therefore has to be escaped anew when it goes into a request.
        test::writeFile(site + "/post.html", "<html><head><title>T &lt;/string&gt; &amp; \"q\" 'a'</title></head>"
                                             "<body><p>B ]]&gt; &lt;x&gt;</p></body></html>");
    }
    bool startPeer(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {"--static", site});
        if (!peer.start(dir.file("peer.log"), args))
            return false;
        // This comes after the start because the peer's address is taken from the running peer.
        // The application key holds markup characters too, so it needs escaping like any typed
        // field.
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = peer.base() + "/api/RPC2";
            ps.endpoints.appKey = "k<e>y&";
        });
        return true;
    }
    std::int32_t project(std::unique_ptr<Blog> b) { return static_cast<std::int32_t>(state.addProject(std::move(b))); }
    void drain()
    {
        // The waits are cut to a few milliseconds or none, so that emptying the queue does not
        // take the time it would in normal use.
        Worker::Timing t;
        t.idlePoll = 5ms;
        t.afterPage = 0ms;
        t.pingWaitUnit = 1ms;
        Worker worker(state, http, 3, t);
        std::stop_source stop;
        // No stop is ever requested, so the loop ends only when cycle() returns false.
        while (worker.cycle(stop.get_token())) {
        }
    }
    void enqueue(const std::string& url, std::int32_t p)
    {
        // A queued item names its project by serial number, so the position returned by
        // addProject() has to be translated first.
        state.enqueue({url, state.serialAt(static_cast<std::size_t>(p)), 0, "", {}});
    }
};

TEST_F(WorkerSecurity, XmlSpecialCharactersInEveryFieldKeepRequestsWellFormed)
{
    ASSERT_TRUE(startPeer());
    // Besides tags that would close the enclosing elements, this holds an "&amp;" that is part of
    // the typed text. It must arrive as "&amp;" after unescaping, which means it travels as
    // "&amp;amp;".
    const std::string x = "<a href=\"x\">&amp; 'q' ]]> </string></value>";
    auto b = std::make_unique<Blog>();
    b->pb = true;
    b->bid = 4;
    b->user = "user" + x;
    b->pass = "pass" + x;
    b->url = "http://blog.example/?a=1&b=" + x;
    b->sig = "sig" + x;
    const auto blogger = project(std::move(b));
    // The second project uses other prefixes (wuser, wpass, wsig), so a request that carried the
    // wrong account's fields would fail the comparisons.
    auto w = std::make_unique<Blog>();
    w->pw = true;
    w->wurl = peer.base() + "/blog";
    w->wuser = "wuser" + x;
    w->wpass = "wpass" + x;
    w->cat = "cat" + x;
    w->sig = "wsig" + x;
    const auto wordpress = project(std::move(w));
    {
        state.setPingList({peer.base() + "/rpc-ping"});  // an XML-RPC ping: the blog address goes in the XML
    }
    enqueue(peer.base() + "/post.html", blogger);
    enqueue(peer.base() + "/post.html", wordpress);
    drain();

    // Counts the requests that parsed, so that the test cannot pass when nothing was sent.
    std::size_t checked = 0;
    bool bloggerPing = false;
    for (const auto& r : peer.requests()) {
        if (r.method != "POST")
            continue;
        std::vector<std::string> s;
        try {
            s = xmlRpcStrings(r.body);
        } catch (const std::exception& e) {
            ADD_FAILURE() << r.rpc << ": " << e.what() << "\n" << r.body;
            continue;
        }
        ++checked;
        // Both projects post with the same method name, and only the path tells the Blogger
        // endpoint from the WordPress blog.
        if (r.rpc == "blogger.newPost" && r.path == "/api/RPC2") {
            ASSERT_EQ(s.size(), 5u);
            EXPECT_EQ(s[0], "k<e>y&");
            EXPECT_EQ(s[2], "user" + x);
            EXPECT_EQ(s[3], "pass" + x);
            // The signature must be the very end of the post: "sig" has 3 characters, so the last
            // 3 + x.size() are cut off and compared.
            EXPECT_EQ(s[4].substr(s[4].size() - 3 - x.size()), "sig" + x) << s[4];
        } else if (r.rpc == "blogger.newPost") {
            ASSERT_EQ(s.size(), 5u);
            EXPECT_EQ(s[2], "wuser" + x);
            EXPECT_EQ(s[3], "wpass" + x);
            EXPECT_NE(s[4].find("wsig" + x), std::string::npos) << s[4];
        } else if (r.rpc == "mt.setPostCategories") {
            EXPECT_NE(std::find(s.begin(), s.end(), "wuser" + x), s.end());
            EXPECT_NE(std::find(s.begin(), s.end(), "wpass" + x), s.end());
            EXPECT_NE(std::find(s.begin(), s.end(), "cat" + x), s.end());
        } else if (r.rpc == "weblogUpdates.ping") {
            ASSERT_EQ(s.size(), 2u);
            // The results are gathered over all pings, because only the Blogger project's ping
            // carries this address.
            bloggerPing |= s[1] == "http://blog.example/?a=1&b=" + x;
        }
    }
    EXPECT_GE(checked, 5u);  // two newPosts, the categories, two pings
    EXPECT_TRUE(bloggerPing);
}

// --- HTTPS and local files ------------------------------------------------------------------------

TEST_F(WorkerSecurity, SelfSignedCertificateFailsThePostAndSaysSo)
{
    // The page itself comes from this peer over plain HTTP, so reading it succeeds and only the
    // post meets the certificate.
    ASSERT_TRUE(startPeer());
    const auto run =
        test::runProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", dir.file("tls.key"), "-out", dir.file("tls.pem"), "-days", "2", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.err;
    test::HttpPeer tls;
    ASSERT_TRUE(tls.start(R"({"default": {"body": "<methodResponse/>"}})",
                          {"--tls", dir.file("tls.pem"), dir.file("tls.key")}));
    {
        // Replaces the endpoint that startPeer() set, so it has to come after that call.
        state.changeSettings([&](ProgramSettings& ps) {
            ps.endpoints.bloggerEndpoint = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api/RPC2";
        });
    }
    auto b = std::make_unique<Blog>();
    b->pb = true;
    b->bid = 4;
    b->user = "u";
    b->pass = "tls-secret";
    const auto p = project(std::move(b));
    enqueue(peer.base() + "/post.html", p);
    drain();
    const auto messages = sink->messages();
    ASSERT_FALSE(messages.empty());
    std::string all;
    for (const auto& m : messages)
        all += m + "\n";
    // The search must match the logged message letter for letter, its spelling included.
    EXPECT_NE(all.find("Error ocured while posting to blog for page"), std::string::npos) << all;
    EXPECT_NE(all.find("certificate"), std::string::npos) << all;
    EXPECT_EQ(all.find("Posted message"), std::string::npos) << all;
    EXPECT_EQ(all.find("tls-secret"), std::string::npos) << all;
    EXPECT_TRUE(tls.requests().empty());  // nothing went through the failed handshake
}

TEST_F(WorkerSecurity, LocalFilesAreReadNeverRun)
{
    ASSERT_TRUE(startPeer());
    const std::string marker = dir.file("marker");
    const std::string script = dir.file("run-me.sh");
    test::writeFile(script, "#!/bin/sh\ntouch " + marker + "\n");
    // Without the execute bit the script could not be run directly, and a missing marker would
    // prove little.
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    auto b = std::make_unique<Blog>();
    b->pb = true;
    b->bid = 4;
    b->user = "u";
    b->pass = "p";
    const auto p = project(std::move(b));
    {
        state.changeSettings([](ProgramSettings& ps) {
            ps.body = 2;  // the whole page as the body
            ps.dostrip = 1;
        });
    }
    // The queue gets a plain file path here instead of an address.
    enqueue(script, p);
    drain();
    const auto r = peer.requests();
    ASSERT_EQ(r.size(), 1u);
    // Stripping removes the line break, so "#!/bin/sh" and "touch" run together. Finding them in
    // the request shows that the file's text was read and posted.
    EXPECT_NE(r[0].body.find("#!/bin/shtouch " + marker), std::string::npos) << r[0].body;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// --- Passwords and the key ---------------------------------------------------------------------

TEST(PasswordExposure, TheCommandLineShowsPasswordsOnlyWhenAsked)
{
    TempDir dir;
    const std::string config = dir.file("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string file = dir.file("p.qmp");
    const std::string secret = "cl1-secret";
    // Each call is a process of its own, so whatever a later command shows has passed through the
    // file and the key. The arguments are taken by value because the program's path is put in
    // front.
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), QUILLMERE_CLI);
        return test::runProcess(args);
    };
    ASSERT_EQ(cli({"project", "new", file}).status, 0);
    // The second password contains the first, so one search for the secret finds either of them.
    const auto set = cli({"project", "set", file, "pass=" + secret, "wpass=" + secret + "w", "user=u", "bid=2"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto shown = cli({"project", "show", file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto revealed = cli({"project", "show", file, "--show-passwords"});
    ASSERT_EQ(revealed.status, 0) << revealed.err;
    for (const auto& r : {set, shown})
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
    // The line break is part of the search: it keeps this from matching the wpass line, where a
    // "w" follows the secret.
    EXPECT_NE(revealed.out.find("pass\t" + secret + "\n"), std::string::npos);
    EXPECT_NE(revealed.out.find("wpass\t" + secret + "w\n"), std::string::npos);
    // Sealed in the file, by a key only its owner can read.
    EXPECT_EQ(test::readFile(file).find(secret), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((config + "/quillmere/key").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must be read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // A key that cannot be read (a folder in its place stops root too): a clear message, no
    // password, and the file left as it was.
    const std::string before = test::readFile(file);
    std::filesystem::remove(config + "/quillmere/key");
    std::filesystem::create_directory(config + "/quillmere/key");
    // One command has to open a sealed password and the other has to seal a new one, so both
    // directions are tried without a usable key.
    for (const auto& args : std::vector<std::vector<std::string>>{{"project", "show", file, "--show-passwords"},
                                                                  {"project", "set", file, "pass=" + secret + "2"}}) {
        const auto r = cli(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE((r.out + r.err).find("key"), std::string::npos) << r.out << r.err;
        // The new password is the old one with a "2" added, so this search covers a message that
        // repeats either.
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(test::readFile(file), before);
}

TEST(PasswordExposure, TheSettingsStoreHoldsNoPassword)
{
    // The settings are program-wide; passwords live in project files only. Whatever the page
    // saves, no value of the store may carry one of a loaded project.
    MemorySettingsStore store;
    SettingsPageValues page;
    page.pingLines = {"http://ping.example/?u=[URL]"};
    page.proxyServer = "proxy.example";
    page.proxyPortText = "8080";
    ASSERT_TRUE(saveSettings(store, settingsFromPage(ProgramSettings{}, page).settings).ok());
    // An empty store would let the loop below pass without checking a single name.
    EXPECT_FALSE(store.values.empty());
    for (const auto& [name, value] : store.values) {
        // Names are lowered first, so "Pass" in any mix of cases is caught. A new stored setting
        // whose name contains those four letters fails here, even if it holds no password.
        EXPECT_EQ(toLowerAscii(name).find("pass"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace qm
