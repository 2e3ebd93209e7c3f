#include "cli/cli.h"
#include "harvest/links.h"

namespace qm::cli {

// links PAGE-ADDRESS FILE: the addresses a harvest would take from a saved page, in the
// order it stores them, each with the text that goes into the URL list.
int cmdLinks(const Context&, const Args& args)
{
    if (args.size() != 2)
        return usageError("usage: links PAGE-ADDRESS FILE");
    const std::string& pageAddress = args[0];
    const std::string& path = args[1];
    const auto page = PageFile::open(path);
    if (!page)
        return failure("links: " + page.error());
    RecordWriter out;
    for (const auto& address : collectPageLinks(page->bytes(), pageAddress))
        out.field(address).field(storeForm(address)).end();
    return out.flush() ? ExitOk : failure("links: cannot write the result");
}

}  // namespace qm::cli
