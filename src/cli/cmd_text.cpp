#include <cstdio>

#include "cli/commands.h"
#include "html/html_parser.h"
#include "posting/html_to_text.h"

namespace qm::cli {

namespace {

int text(const Context&, const Invocation& inv)
{
    const auto page = PageFile::open(inv.args()[0]);
    if (!page)
        return failure(page.error());
    const std::string text = htmlToText(page->bytes());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? ExitOk : failure("Cannot write the text");
}

int tokenize(const Context&, const Invocation& inv)
{
    const auto page = PageFile::open(inv.args()[0]);
    if (!page)
        return failure(page.error());
    TjsHTMLParser parser;
    parser.SetText(page->bytes());
    parser.Execute();
    const TParsed& parsed = parser.Parsed();
    RecordWriter out;
    out.field("title").field(parsed.Title).end();
    out.field("keyword").field(parsed.Keyword).end();
    out.field("description").field(parsed.Description).end();
    for (const auto& link : parsed.Hyperlinks)
        out.field("link").field(link).end();
    return out.flush() ? ExitOk : failure("Cannot write the result");
}

std::vector<Command> textCommands()
{
    const Argument html{"FILE", Kind::File};
    return {
        {"text", "", {html}, {}, {}, "the text of an HTML file, as a post's body takes it", text},
        {"tokenize", "", {html}, {}, {}, "title, keywords, description and links of an HTML file", tokenize},
    };
}

const RegisterCommands registered(textCommands);

}  // namespace

}  // namespace qm::cli
