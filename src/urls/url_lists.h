#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/blog.h"
#include "project/outcome.h"
#include "project/shared_state.h"

namespace qm {

// Log lines of the list operations (each begins with a blank).
inline constexpr const char* kLogAddedNewUrl = " Added new URL";
std::string addedUrlsLogLine(std::size_t count);    // " Added N URLs"
std::string deletedUrlsLogLine(std::size_t count);  // " Deleted N URLs"
std::string failedToOpenLogLine(const std::string& fileName);

// Add From File takes at most this many bytes of a line; a longer line ends the import.
inline constexpr std::size_t kMaxImportLine = 1023;
// What Add From File says when a longer line ended it: the (1-based) line that was cut and
// how many lines after it were not read.
Message importCut(std::size_t line, std::size_t notRead);
std::string importCutText(std::size_t line, std::size_t notRead);

// Each operation works on the project at `project`, writes its file first and then rereads
// both lists from it. Outcome::rows is the number of rows inserted or deleted; a file that
// cannot be opened stops the operation before anything is written (ok false, lists kept).

// Add: the trimmed text as one new, unvisited entry. rows == 1 when it was stored (the edit
// is then emptied); a blank text does nothing.
Outcome addUrl(SharedState& state, std::size_t project, std::string_view text);
// Add From File: one entry per non-blank line of a text file, in one transaction. A line
// longer than kMaxImportLine is cut and ends the import: what was read is kept, and the
// outcome fails with importCutText.
Outcome addUrlsFromFile(SharedState& state, std::size_t project, const std::string& textFile);
// What a Delete took out of a project file, so that it can be put back.
struct DeletedRows {
    bool excludes = false;  // the exclude list's rows, else the URL list's
    std::string path;       // the project file
    std::vector<std::int32_t> ids;
    std::vector<std::string> texts;
    std::vector<std::string> dates;  // URL list only: empty = unvisited
    bool empty() const { return ids.empty(); }
};

// Delete: the entries at the given positions (0-based; others ignored), in one transaction.
// With `taken`, what was deleted once the transaction committed (nothing otherwise).
Outcome deleteUrls(SharedState& state, std::size_t project, std::vector<std::size_t> positions,
                   DeletedRows* taken = nullptr);
// Requeue failed: takes back the visit stamps of the addresses whose last attempt in the
// posting ledger did not post (one transaction), logs " Requeued N URLs" and rereads the lists.
// Outcome::rows is the number of entries that became unvisited.
Outcome requeueFailedUrls(SharedState& state, std::size_t project);
// The user's decision on posts that may have reached their blog: their records are released and
// their addresses unvisited again, so the next run posts them.
Outcome requeueUncertainUrls(SharedState& state, std::size_t project);
std::string requeuedUrlsLogLine(std::size_t count);  // " Requeued N URLs"
// Exclude Add and exclude Delete: the same for the exclude list; nothing is logged.
Outcome addExclude(SharedState& state, std::size_t project, std::string_view text);
Outcome deleteExcludes(SharedState& state, std::size_t project, std::vector<std::size_t> positions,
                       DeletedRows* taken = nullptr);
// Undo of a Delete: the rows back into the project at `project` (whose file must be the one
// they came from) in one transaction, each under its old id where that is still free and with
// its visit date; then both lists are reread. rows is the number put back; all or nothing.
Outcome restoreDeleted(SharedState& state, std::size_t project, const DeletedRows& rows);
// Delete and Undo on a record in hand: for a list too long to change on the main thread, a
// thread's copy of the project's lists (listWorkCopy), which ends reread from the file.
Outcome deleteUrlsIn(SharedState& state, Blog& record, std::vector<std::size_t> positions,
                     DeletedRows* taken = nullptr);
Outcome restoreDeletedIn(SharedState& state, Blog& record, const DeletedRows& rows);

// Sorting of the URL list by a column: stable, ascending; texts bytewise as unsigned values.
enum class UrlSortKey { Id, Url, LastVisit };
// "ID", "URL" and "Last Visit", compared exactly; nullopt for any other caption.
std::optional<UrlSortKey> urlSortKeyOfCaption(std::string_view caption);
// Permutes urlIds, urlTexts and urlDates together. The file is not touched.
void sortUrlList(Blog& blog, UrlSortKey key);
// Turns the URL list's order around (a second click on the same column header).
void reverseUrlList(Blog& blog);
// The same order as positions into the lists, which stay as they are (a listing that only
// prints them need not move a single text).
std::vector<std::uint32_t> urlListOrder(const Blog& blog, UrlSortKey key);

// "Select Visited": the positions whose date text is not empty, ascending.
std::vector<std::size_t> selectVisited(const Blog& blog);

}  // namespace qm
