// The page tokenizer and its tag helpers over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "html/html_parser.h"

namespace {

// Compares addresses, not characters: a view with the same letters in another buffer fails, so a
// link that points at a temporary or at the caller's bytes is caught.
bool inside(std::string_view part, const std::string& whole)
{
    // An empty view refers to no bytes, so its pointer, which may be null, is not checked.
    if (part.empty())
        return true;
    const char* begin = whole.data();
    return part.data() >= begin && part.data() + part.size() <= begin + whole.size();
}

void checkViews(const std::vector<std::string_view>& list, const std::string& text)
{
    for (const auto v : list)
        FUZZ_CHECK(inside(v, text));
}

}  // namespace

// Runs the parser twice over the same text, checking the progress reports, where the gathered
// views point and that both runs agree, then hands the raw input to the tag helpers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qm::TjsHTMLParser parser;
    std::size_t lastDone = 0;
    // Progress may repeat a value but must not fall back or pass the total within one run.
    parser.OnParsing = [&](std::size_t done, std::size_t total) {
        FUZZ_CHECK(done <= total);
        FUZZ_CHECK(done >= lastDone);
        lastDone = done;
    };
    parser.OnFoundTag = [](std::string_view tag) {
        (void)qm::GetTagName(tag);
        (void)qm::GetAttributeValue(qm::GetTagAttributei(tag, "href"));
        (void)qm::GetAttributeValue(qm::GetTagAttribute(tag, "src"));
        (void)qm::GetAttributeValue(qm::GetTagAttributei(tag, "content"));
    };
    parser.OnFoundText = [](std::string_view) {};
    parser.OnFoundComment = [](std::string_view) {};
    parser.OnFoundHyperlink = [](std::string_view) {};
    parser.SetText(input);
    parser.Execute();

    // Every gathered link is a view into the parser's own joined input.
    const qm::TParsed& p = parser.Parsed();
    const std::string& text = parser.Text();
    for (const auto* list :
         {&p.Hyperlinks, &p.Images, &p.EMails, &p.HTTPlinks, &p.FTPlinks, &p.Locallinks, &p.FramePages})
        checkViews(*list, text);
    for (const auto* kind : {&p.HTML, &p.Image, &p.Media, &p.Java, &p.ActiveX, &p.ASP, &p.PHP, &p.PERL}) {
        checkViews(kind->Local, text);
        checkViews(kind->Remote, text);
    }

    // Executing again from scratch gives the same result.
    const std::size_t links = p.Hyperlinks.size();
    const std::string title = p.Title;
    // The callback holds lastDone by reference; left at the first run's final value, it would make
    // the second run's early reports look like steps back.
    lastDone = 0;
    parser.Execute();
    FUZZ_CHECK(parser.Parsed().Hyperlinks.size() == links);
    FUZZ_CHECK(parser.Parsed().Title == title);

    // The tag helpers straight on the input, as one tag.
    (void)qm::GetTagName(input);
    (void)qm::GetAttributeValue(input);
    (void)qm::GetTagAttribute(input, "a");
    (void)qm::GetTagAttributei(input, "HREF");
    return 0;
}
