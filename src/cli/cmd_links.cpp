#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli.h"
#include "harvest/links.h"

namespace qm::cli {

namespace {

// The file's bytes as they are, or an error text.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

// links PAGE-ADDRESS FILE: the addresses a harvest would take from a saved page, in the
// order it stores them, each with the text that goes into the URL list.
int cmdLinks(const Context&, const Args& args)
{
    if (args.size() != 2)
        return usageError("usage: links PAGE-ADDRESS FILE");
    const std::string& pageAddress = args[0];
    const std::string& path = args[1];
    std::string page, error;
    if (!readWholeFile(path, page, error))
        return failure("links: cannot read " + path + ": " + error);
    for (const auto& address : collectPageLinks(page, pageAddress))
        printRecord({address, storeForm(address)});
    return ExitOk;
}

}  // namespace qm::cli
