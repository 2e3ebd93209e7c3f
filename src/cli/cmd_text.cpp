/*
 * Two commands that each read one page file and print what the library makes of it: its text as
 * raw bytes, or the parsed title, keyword, description and links as records.
 */
#include <cstdio>

#include "cli/cli.h"
#include "html/html_parser.h"
#include "posting/html_to_text.h"

namespace qm::cli {

int cmdText(const Context&, const Args& args)
{
    if (args.size() != 1)
        return usageError("usage: quillmere-cli text FILE");
    const auto page = PageFile::open(args[0]);
    if (!page)
        return failure(page.error());
    const std::string text = htmlToText(page->bytes());
    std::fwrite(text.data(), 1, text.size(), stdout);
    // fwrite may only fill stdio's buffer, so a full disk can first show at the flush, which
    // therefore decides the exit code.
    return std::fflush(stdout) == 0 ? ExitOk : failure("Cannot write the text");
}

int cmdTokenize(const Context&, const Args& args)
{
    if (args.size() != 1)
        return usageError("usage: quillmere-cli tokenize FILE");
    const auto page = PageFile::open(args[0]);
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
    // One record per link, so a page without links gives just the three above.
    for (const auto& link : parsed.Hyperlinks)
        out.field("link").field(link).end();
    return out.flush() ? ExitOk : failure("Cannot write the result");
}

}  // namespace qm::cli
