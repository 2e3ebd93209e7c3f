// The ledger's read paths (what quillmere-cli ledger and the posting check run) over a hostile
// project file. The input is either a whole file (when it starts with the SQLite header) or
// byte patches to a project file with a ledger of a few attempts that is made at start-up:
// each 4 bytes set the byte at a 3-byte offset.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "project/ledger.h"
#include "project/project_file.h"

namespace {

std::string path;
std::string base;

// A table of any types reads as what it holds; only a failure has to say why. (A hostile table
// can hold any order and any outcome, so neither is checked.)
void checkRows(const qm::Result<std::vector<qm::LedgerRow>>& rows)
{
    if (!rows)
        FUZZ_CHECK(!rows.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = qm::fuzz::privateFolder("ledger");
    path = folder + "/ledger.qmp";
    const std::string basePath = folder + "/base.qmp";
    FUZZ_CHECK(qm::createProjectFile(basePath).ok);
    const char* outcomes[] = {qm::kOutcomePosted, qm::kOutcomeFailed, qm::kOutcomeFault, qm::kOutcomeUncertain,
                              qm::kOutcomeSkipped};
    for (int k = 0; k < 10; ++k) {
        qm::LedgerRow row;
        row.time = "2026-12-0" + std::to_string(k % 9 + 1) + " 10:00:00";
        row.url = "http://site.test/page" + std::to_string(k % 4);
        row.blog = k % 2 ? "1234" : "http://wp.test";
        row.service = k % 2 ? "Blogger" : "WordPress";
        row.interfaceName = k % 3 ? "REST" : "XML-RPC";
        row.outcome = outcomes[k % 5];
        row.message = k % 5 ? "HTTP/1.1 500 it's broken" : "";
        row.postId = k % 5 ? "" : std::to_string(1000 + k);
        row.postUrl = k % 5 ? "" : "http://wp.test/?p=" + row.postId;
        FUZZ_CHECK(qm::appendLedger(basePath, row).ok());
    }
    std::ifstream in(basePath, std::ios::binary);
    base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FUZZ_CHECK(!base.empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
    qm::fuzz::writeFileFromInput(path, base, data, size);

    checkRows(qm::readLedger(path, false));
    checkRows(qm::readLedger(path, true));
    const auto page = qm::readLedgerPage(path, 3, 4);
    checkRows(page);
    if (page)
        FUZZ_CHECK(page->size() <= 4);
    (void)qm::postedBefore(path, "http://site.test/page0", "http://wp.test");
    return 0;
}
