#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/cli.h"
#include "common/result.h"
#include "html/html_parser.h"
#include "posting/html_to_text.h"

namespace qm::cli {
namespace {

Result<std::string> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("Cannot read file " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("Cannot read file " + path + ": " + std::strerror(errno));
    return bytes;
}

}  // namespace

int cmdText(const Context&, const Args& args)
{
    if (args.size() != 1)
        return usageError("usage: quillmere-cli text FILE");
    auto page = readBytes(args[0]);
    if (!page)
        return failure(page.error());
    const std::string text = htmlToText(std::move(page).value());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? ExitOk : failure("Cannot write the text");
}

int cmdTokenize(const Context&, const Args& args)
{
    if (args.size() != 1)
        return usageError("usage: quillmere-cli tokenize FILE");
    auto page = readBytes(args[0]);
    if (!page)
        return failure(page.error());
    TjsHTMLParser parser;
    parser.SetText(*page);
    parser.Execute();
    const TParsed& parsed = parser.Parsed();
    printRecord({"title", parsed.Title});
    printRecord({"keyword", parsed.Keyword});
    printRecord({"description", parsed.Description});
    for (const auto& link : parsed.Hyperlinks)
        printRecord({"link", std::string(link)});
    return std::fflush(stdout) == 0 ? ExitOk : failure("Cannot write the result");
}

}  // namespace qm::cli
