// Project-file loading over damaged files. The input is either a whole file (when it starts
// with the SQLite header) or a list of byte patches to a valid project file that the store
// writes at start-up: each 4 bytes set the byte at a 3-byte offset, which lets the mutator
// damage pages, headers and records of a real file without having to invent one.
// Whatever loads must also save and load again with the same lists.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "project/blog.h"
#include "project/project_file.h"

namespace {

std::string basePath, loadPath;
std::string base;

void removeFiles(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
}

std::vector<std::pair<std::string, std::string>> sortedUrls(const qm::Blog& b)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t k = 0; k < b.urlTexts.size(); ++k)
        rows.emplace_back(b.urlTexts[k], b.urlDates[k]);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // On a memory file system where there is one: the saves sync.
    const std::string folder = qm::fuzz::privateFolder("project");
    // The password key goes into the private folder, never the user's own.
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    basePath = folder + "/base.qmp";
    loadPath = folder + "/load.qmp";

    qm::Blog blog;
    blog.path = basePath;
    blog.bid = 1234;
    blog.user = "user's name";
    blog.pass = "secret";
    blog.url = "http://blog.test/";
    blog.wuser = "wuser";
    blog.wpass = "wsecret";
    blog.wurl = "http://wp.test";
    blog.pb = true;
    blog.cat = "a, b,,c";
    blog.sig = "<b>sig</b>";
    for (int k = 0; k < 12; ++k) {
        blog.urlTexts.push_back("http://site.test/page" + std::to_string(k) + (k % 3 == 0 ? "?it's" : ""));
        blog.urlIds.push_back(k + 1);
        blog.urlDates.push_back(k % 2 ? "2024-01-0" + std::to_string(k % 9 + 1) + " 10:00:00" : "");
    }
    blog.excludeTexts = {"casino", "it's"};
    blog.excludeIds = {1, 2};
    removeFiles(basePath);
    const qm::Outcome saved = qm::rewriteProjectFile(blog);
    FUZZ_CHECK(saved.ok && saved.errors.empty());
    std::ifstream in(basePath, std::ios::binary);
    base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FUZZ_CHECK(!base.empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    removeFiles(loadPath);
    qm::fuzz::writeFileFromInput(loadPath, base, data, size);

    auto header = qm::readProjectHeader(loadPath);
    if (!header)
        return 0;
    qm::Blog blog = std::move(header.value());
    const qm::Outcome lists = qm::readProjectLists(blog);
    FUZZ_CHECK(blog.urlTexts.size() == blog.urlIds.size() && blog.urlTexts.size() == blog.urlDates.size());
    FUZZ_CHECK(blog.excludeTexts.size() == blog.excludeIds.size());
    if (!lists.ok)
        return 0;
    if (!qm::projectFileDamage(loadPath).empty()) {
        // Shown, never rewritten: what could not be read would be lost.
        FUZZ_CHECK(!qm::rewriteProjectFile(blog).ok);
        return 0;
    }

    // Save and load again: the same record and lists.
    const qm::Outcome saved = qm::rewriteProjectFile(blog);
    FUZZ_CHECK(saved.ok);
    FUZZ_CHECK(saved.errors.empty());
    auto again = qm::readProjectHeader(loadPath);
    FUZZ_CHECK(again.ok());
    qm::Blog reread = std::move(again.value());
    FUZZ_CHECK(qm::readProjectLists(reread).ok);
    FUZZ_CHECK(reread.bid == blog.bid && reread.user == blog.user && reread.pass == blog.pass &&
               reread.url == blog.url && reread.wuser == blog.wuser && reread.wpass == blog.wpass &&
               reread.wurl == blog.wurl && reread.pb == blog.pb && reread.pw == blog.pw && reread.cat == blog.cat &&
               reread.sig == blog.sig);
    // Row order follows the dates' stored types, which a save turns into texts.
    FUZZ_CHECK(sortedUrls(reread) == sortedUrls(blog));
    FUZZ_CHECK(reread.excludeTexts == blog.excludeTexts);
    return 0;
}
