/*
 * Checks how passwords are sealed with a key file in the user's config folder, and what happens
 * when that key is missing, replaced or unreadable. The fixture points XDG_CONFIG_HOME into the
 * test's temporary folder before any password call, so the user's own key is not touched. The
 * first protectPassword creates the key, and unprotectPassword returns a value unchanged when the
 * key does not open it. With a damaged key, sealing fails, and so does saving a project that has a
 * password.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "project/password.h"
#include "project/project_file.h"
#include "store_fixture.h"

namespace qm::test {
namespace {

// Each test gets its own config folder, so the key is created fresh.
class PasswordTest : public StoreFixture {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        saved_ = old ? old : "";
        config_ = (dir.path() / "config").string();
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }
    std::string keyPath() const { return config_ + "/quillmere/key"; }

    std::string config_;

private:
    std::string saved_;
};

TEST_F(PasswordTest, SealedOnFirstUseWithAPrivateKey)
{
    EXPECT_EQ(passwordKeyPath(), keyPath());
    EXPECT_FALSE(std::filesystem::exists(keyPath()));
    // The length 12 is explicit because a NUL would otherwise end the string: 11 characters,
    // counting the NUL in the middle, plus the literal's closing NUL. The round trip must keep
    // both, and the non-ASCII byte and the quote.
    const std::string secret("p\xe4ss'word\0x", 12);
    const auto a = protectPassword(secret);
    const auto b = protectPassword(secret);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok());
    EXPECT_NE(a.value(), b.value());  // a fresh nonce each time
    EXPECT_EQ(a.value().find("ss'word"), std::string::npos);
    EXPECT_EQ(unprotectPassword(a.value()).value(), secret);
    EXPECT_EQ(unprotectPassword(b.value()).value(), secret);
    EXPECT_EQ(modeOf(keyPath()), 0600u);
    EXPECT_EQ(modeOf(config_ + "/quillmere"), 0700u);
    EXPECT_EQ(std::filesystem::file_size(keyPath()), 32u);
}

TEST_F(PasswordTest, ValuesTheKeyDoesNotOpenAreThePasswordItself)
{
    // Sealed under a first key that is then removed. The next protectPassword makes a new key,
    // which cannot open this value.
    const std::string sealedElsewhere = protectPassword("other").value();
    std::filesystem::remove(keyPath());
    // Without a key nothing was ever sealed here.
    EXPECT_EQ(unprotectPassword(sealedElsewhere).value(), sealedElsewhere);
    (void)protectPassword("new key").value();
    // None of these opens with the new key: empty and plain text, the value from the old key, and
    // that value with one character added. Each comes back unchanged and without an error.
    for (const std::string& plain : {std::string(), std::string("hunter2"), std::string("QUJD"), sealedElsewhere,
                                     sealedElsewhere + "=", std::string(60, 'A')})
        EXPECT_EQ(unprotectPassword(plain).value(), plain);
}

TEST_F(PasswordTest, UnreadableKeyIsReportedAndKept)
{
    const std::string sealed = protectPassword("secret-one").value();
    const std::string keyBytes = readFile(keyPath());

    struct Case {
        const char* name;
        void (*breakKey)(const std::string& path);
    } cases[] = {
        {"damaged", [](const std::string& p) { writeFile(p, "short"); }},
        {"a folder",
         [](const std::string& p) {
             // The file has to go first, since a folder cannot be created under a name a file
             // holds.
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         }},
    };
    for (const auto& c : cases) {
        c.breakKey(keyPath());
        // Empty stands for the folder case, which has no bytes to compare later.
        const std::string broken = std::filesystem::is_regular_file(keyPath()) ? readFile(keyPath()) : "";
        const auto p = protectPassword("secret-two");
        ASSERT_FALSE(p.ok()) << c.name;
        EXPECT_NE(p.error().find(keyPath()), std::string::npos) << p.error();
        // The passwords in this test all begin with "secret", so this one search finds a leak of
        // any of them.
        EXPECT_EQ(p.error().find("secret"), std::string::npos) << p.error();
        const auto u = unprotectPassword(sealed);
        EXPECT_FALSE(u.ok()) << c.name;
        // Plain text still passes while the key is unusable; only the sealed value reports an
        // error.
        EXPECT_EQ(unprotectPassword("plain").value(), "plain");
        // Left as it was: a key is never replaced behind the user's back.
        if (!broken.empty())
            EXPECT_EQ(readFile(keyPath()), broken);
        else
            EXPECT_TRUE(std::filesystem::is_directory(keyPath()));

        // A save with such a key stops before touching the project file, and says why.
        const std::string path = dir.file(std::string(c.name) + ".qup");
        // Not a valid project, so even a partial rewrite would show in the comparison below.
        writeFile(path, "previous content");
        Blog b;
        b.path = path;
        b.pass = "secret-three";
        const Outcome o = rewriteProjectFile(b);
        EXPECT_FALSE(o.ok);
        ASSERT_EQ(o.errors.size(), 1u);
        EXPECT_EQ(o.errors[0].rfind("Error while saving file:\nCould not write file data.\n", 0), 0u);
        EXPECT_EQ(o.text().find("secret"), std::string::npos);
        EXPECT_EQ(readFile(path), "previous content");

        // remove_all handles both the file and the folder. Restoring the original bytes gives the
        // next case a working key and shows that the sealed value still opens.
        std::filesystem::remove_all(keyPath());
        writeFile(keyPath(), keyBytes);
        EXPECT_EQ(unprotectPassword(sealed).value(), "secret-one");
    }
}

}  // namespace
}  // namespace qm::test
