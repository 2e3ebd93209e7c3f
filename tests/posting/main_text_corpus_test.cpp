// The extractor over saved pages of many site layouts, against main texts written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "posting/main_text.h"
#include "posting/post_template.h"
#include "testsupport/testpaths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so the bytes arrive as stored, with no line-end translation. A file that
// cannot be opened raises nothing here and reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lower-case words: runs of letters and digits (bytes above 127 count as letters).
std::map<std::string, int> words(const std::string& text)
{
    std::map<std::string, int> bag;
    std::string word;
    // Counts the pending word and starts a new one. The empty check matters because two separators
    // in a row, as in "end. Next", would otherwise count an empty word.
    const auto flush = [&] {
        if (!word.empty())
            ++bag[word];
        word.clear();
    };
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128 || std::isalnum(u))
            word += static_cast<char>(std::tolower(u));
        else
            flush();
    }
    // The text may end in a word with no separator after it, and that last word is counted here.
    flush();
    return bag;
}

// Each tag end becomes a blank, so words of neighbouring blocks stay apart:
// "<li>one</li><li>two</li>" gives "one" and "two", not "onetwo". References are decoded last,
// since an earlier "&lt;" would be taken for the start of a tag.
std::string textOf(const std::string& html)
{
    std::string out;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>') {
            inTag = false;
            out += ' ';
        } else if (!inTag)
            out += c;
    }
    return decodeCharacterReferences(out);
}

int total(const std::map<std::string, int>& bag)
{
    int n = 0;
    for (const auto& [w, c] : bag)
        n += c;
    return n;
}

struct Score {
    std::string page;
    double recall = 0, noise = 0;
    bool good = false;
};

// Pages are compared as bags of words: counts matter, word order and markup do not.
TEST(MainTextCorpus, KeepsTheTextOfMostLayoutsAndLittleElse)
{
    const fs::path dir = fs::path(test::kTestsDir) / "posting" / "main_text";
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".html")
            pages.push_back(e.path());
    // Directory order is unspecified; sorting keeps the printed table in the same order from run
    // to run.
    std::sort(pages.begin(), pages.end());
    // Stops before the divisions by the number of pages below, and keeps a missing directory
    // listing from passing as success.
    ASSERT_GE(pages.size(), 30u);

    std::vector<Score> scores;
    for (const auto& page : pages) {
        fs::path expectedPath = page;
        expectedPath.replace_extension(".expected.txt");
        ASSERT_TRUE(fs::exists(expectedPath)) << expectedPath;
        const auto expected = words(readFile(expectedPath));
        const std::string html = mainTextHtml(readFile(page), "https://site.example/path/page.html");
        const auto got = words(textOf(html));
        int common = 0;
        // A word counts as common only as often as both sides have it: expected 3 times and found
        // 5 times gives 3 common, and the other 2 become noise.
        for (const auto& [w, c] : expected) {
            const auto it = got.find(w);
            if (it != got.end())
                common += std::min(c, it->second);
        }
        Score s;
        s.page = page.stem().string();
        // With 200 expected words, 210 found and 190 common, recall is 0.95 and noise 20/210,
        // about 0.095, so the page is good. Empty output has noise 0 but fails on recall, unless
        // nothing was expected.
        s.recall = total(expected) ? static_cast<double>(common) / total(expected) : 1.0;
        s.noise = total(got) ? static_cast<double>(total(got) - common) / total(got) : 0.0;
        s.good = s.recall >= 0.9 && s.noise <= 0.1;
        scores.push_back(s);
        if (std::getenv("QM_MAIN_TEXT_SHOW"))
            std::printf("---- %s\n%s\n", s.page.c_str(), html.c_str());
    }
    int good = 0;
    double recall = 0, noise = 0;
    std::printf("%-28s %7s %7s\n", "page", "recall", "noise");
    for (const auto& s : scores) {
        std::printf("%-28s %6.1f%% %6.1f%% %s\n", s.page.c_str(), 100 * s.recall, 100 * s.noise, s.good ? "" : "  <-");
        good += s.good;
        recall += s.recall;
        noise += s.noise;
    }
    // With 30 pages the limit of 0.87 needs 27 good ones, since 26 of 30 is only 0.867.
    const double share = static_cast<double>(good) / static_cast<double>(scores.size());
    std::printf("pages with recall >= 90%% and noise <= 10%%: %d of %zu (%.0f%%); mean recall %.1f%%, mean noise %.1f%%\n",
                good, scores.size(), 100 * share, 100 * recall / static_cast<double>(scores.size()),
                100 * noise / static_cast<double>(scores.size()));
    // What the extractor reached when these pages were written, less a little: a change that
    // loses text or lets furniture in fails here.
    EXPECT_GE(share, 0.87);
    // The means catch a small loss spread over many pages, which can leave each page on the good
    // side of its own thresholds.
    EXPECT_GE(recall / static_cast<double>(scores.size()), 0.97);
    EXPECT_LE(noise / static_cast<double>(scores.size()), 0.05);
}

}  // namespace
}  // namespace qm
