#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Tag helpers. Each returns a view into its argument (no copy), so the argument must outlive
// the result.

// Skips leading tabs, spaces and "<", then runs to the first space, ">" or the end.
std::string_view GetTagName(std::string_view tag);
// The attribute text that starts at the first occurrence of `name` in `tag` (case-sensitive):
// `name=value`, `name="quoted value"` through its closing quote, or just the name. Empty when
// `name` does not occur.
std::string_view GetTagAttribute(std::string_view tag, std::string_view name);
// The same with the search done regardless of ASCII letter case.
std::string_view GetTagAttributei(std::string_view tag, std::string_view name);
// The value after the first "=": inside its quotes, or up to the next space.
std::string_view GetAttributeValue(std::string_view attribute);

// Links of one document kind, split by whether they name "http://".
struct TLocalRemote {
    std::vector<std::string_view> Local;
    std::vector<std::string_view> Remote;
    void clear();
};

// What one Execute gathered from a page. The lists hold views into the parser's input (no copy
// per link); they stay valid while the parser lives and its input is not set again. The three
// texts are owned copies.
struct TParsed {
    std::vector<std::string_view> Hyperlinks;  // every href of an "A" tag, in document order, empty ones too
    std::vector<std::string_view> Images;
    std::vector<std::string_view> EMails;
    std::vector<std::string_view> HTTPlinks;
    std::vector<std::string_view> FTPlinks;
    std::vector<std::string_view> Locallinks;
    std::vector<std::string_view> FramePages;
    TLocalRemote HTML, Image, Media, Java, ActiveX, ASP, PHP, PERL;
    std::string Title;
    std::string Keyword;
    std::string Description;
    void clear();
};

// The page tokenizer: one forward pass that splits the input into text runs and tags, reports
// them through the events and gathers TParsed. It builds no tree and decodes no entities.
// Malformed HTML never fails; memory exhaustion propagates as std::bad_alloc. Linear in the
// input; the runs and tags handed to the events are views into the input.
class TjsHTMLParser {
public:
    // Events; unset ones cost nothing.
    std::function<void(std::size_t done, std::size_t total)> OnParsing;  // before each text-and-tag step
    std::function<void(std::string_view tag)> OnFoundTag;                // tags other than comments
    std::function<void(std::string_view text)> OnFoundText;              // text runs outside the title
    std::function<void(std::string_view comment)> OnFoundComment;
    std::function<void(std::string_view hyperlink)> OnFoundHyperlink;  // links of other schemes than http, ftp, mailto

    // The input as lines; the parser reads them joined, each followed by CR LF. Setting the
    // input clears Parsed(), whose lists view the old input.
    void SetRaw(const std::vector<std::string>& lines);
    // The input as a page: split into lines at CR, LF or CR LF (a final line end makes no
    // empty line), then as SetRaw.
    void SetText(std::string_view page);
    // The joined input that Execute reads.
    const std::string& Text() const { return source_; }

    // Parses the input from scratch into Parsed().
    void Execute();
    const TParsed& Parsed() const { return parsed_; }

    // The two steps Execute takes for each text run and each tag (brackets excluded). Links
    // that a direct call finds view its argument.
    void AddText(std::string_view text);
    void AddTag(std::string_view tag);

private:
    void addLink(std::string_view tag);
    void addMeta(std::string_view tag);

    std::string source_;
    TParsed parsed_;
    bool inTitle = false;
    std::string titleEndTag;
    std::string titleBuffer;
};

}  // namespace qm
