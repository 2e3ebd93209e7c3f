#include "cli/commands.h"
#include "harvest/links.h"

namespace qm::cli {

namespace {

// links PAGE-ADDRESS FILE: the addresses a harvest would take from a saved page, in the
// order it stores them, each with the text that goes into the URL list.
int links(const Context&, const Invocation& inv)
{
    const Args& args = inv.args();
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

std::vector<Command> linksCommands()
{
    return {{"links",
             "",
             {{"PAGE-ADDRESS", Kind::Url}, {"FILE", Kind::File}},
             {},
             {},
             "the addresses a harvest would take from a saved page, each with its stored form",
             links}};
}

const RegisterCommands registered(linksCommands);

}  // namespace

}  // namespace qm::cli
