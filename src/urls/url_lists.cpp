/*
 * Edits a project's URL and exclude lists in its project file, then refreshes the copies held in
 * memory from that file. A change takes its turn in state.fileWrites(), opens a ProjectWriter
 * through beginWrite, applies its rows, and finishes through endWrite or abandonWrite, so a failed
 * row undoes the rows before it. Callers name rows by position in the lists in memory, and those
 * positions are turned into row ids before the file is touched. Deletes can hand their rows back
 * to the caller, and the restore functions put such rows back. The sorting and selecting functions
 * at the end work on memory alone and leave the file as it is.
 */
#include "urls/url_lists.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "common/platform.h"
#include "common/text.h"
#include "project/journal.h"
#include "project/ledger.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "urls/import_lines.h"

namespace qm {

std::string addedUrlsLogLine(std::size_t count) { return " Added " + std::to_string(count) + " URLs"; }
std::string deletedUrlsLogLine(std::size_t count) { return " Deleted " + std::to_string(count) + " URLs"; }
std::string requeuedUrlsLogLine(std::size_t count) { return " Requeued " + std::to_string(count) + " URLs"; }
std::string failedToOpenLogLine(const std::string& fileName)
{
    return " Error: Failed to open file '" + fileName + "'";
}

Message importCut(std::size_t line, std::size_t notRead)
{
    static_assert(kMaxImportLine == 1023, "the message names the longest line");
    return Message(Code::LineTooLong, {std::to_string(line), std::to_string(notRead)});
}

std::string importCutText(std::size_t line, std::size_t notRead) { return importCut(line, notRead).text(); }

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached when the file
// was never opened.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Turns a caller's selection into positions that are safe to index with: those past the end go
// first, then the rest are sorted so that unique, which removes only neighbouring duplicates,
// catches each repeat. With size 6, {5, 2, 9, 2} becomes {2, 5}. Without this a row picked twice
// would be deleted twice and recorded twice for a restore.
std::vector<std::size_t> ascendingUnique(std::vector<std::size_t> positions, std::size_t size)
{
    std::erase_if(positions, [size](std::size_t p) { return p >= size; });
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// The writer could not open the file at all (rather than finding it damaged or busy).
bool notOpened(const Error& e)
{
    return e.code() == Code::ProjectCannotBeOpened || e.code() == Code::ProjectCannotBeOpenedWhy;
}

Outcome cannotOpen(const std::string& why)
{
    Outcome out;
    return out.failedSilently(why);
}

// Reread after a write; its errors join those of the operation.
void reload(SharedState& state, std::size_t project, Outcome& out)
{
    Outcome r = reloadLists(state, project);
    out.addErrors(r);
}

// The same for a record in hand (a project's own, or a thread's copy of its lists).
void rereadLists(Blog& blog, Outcome& out)
{
    // A record that does not hold its lists is left that way; the write itself is already settled
    // in the file.
    if (!blog.listsHeld)
        return;
    Outcome r = readProjectLists(blog);
    out.addErrors(r);
}

// Why a write failed: a busy file, or the engine's message.
Message writeRefusal(const ProjectWriter& w)
{
    return w.busy() ? Message(Code::ProjectInUseNothingWritten)
                    : Message(Code::SaveErrorColon).then(Message::free(w.message()));
}

// Every write is one transaction: all of it or nothing. It begins with the stamps the file
// refused before, so they are retried at every write.
Status beginWrite(Blog& blog, ProjectWriter& w)
{
    if (auto s = w.open(blog.path); !s)
        return s;
    // The order matters: the stamps are written only once the transaction has begun, so a later
    // rollback takes them back together with the operation's own rows.
    if (!w.begin() || !w.writePendingStamps(blog.pendingStamps)) {
        // The reason is taken before the rollback, so that nothing the rollback does on the writer
        // can replace it.
        const Status failed = fail(writeRefusal(w));
        w.rollback();
        return failed;
    }
    return {};
}

// Rolls the write back and says why, once.
void abandonWrite(ProjectWriter& w, Outcome& out)
{
    const Message why = writeRefusal(w);
    w.rollback();
    // Rows counted so far were undone by the rollback, so the count goes back to zero before the
    // failure is reported.
    out.rows = 0;
    out.failed(why);
}

// Commits; a commit that fails wrote nothing.
bool endWrite(ProjectWriter& w, Outcome& out)
{
    if (w.commit())
        return true;
    // A refused commit is treated like a refused row: the transaction is rolled back and the count
    // cleared, and false tells the caller to skip whatever depends on the rows being in the file.
    abandonWrite(w, out);
    return false;
}

}  // namespace

Outcome addUrl(SharedState& state, std::size_t project, std::string_view text)
{
    Outcome out;
    Blog* blog = projectAt(state, project);
    const std::string address = trim(text);
    // An unknown project or a text that is blank after trimming ends here with an untouched
    // outcome: no write, no log line, no reread.
    if (!blog || address.empty())
        return out;
    // The lambda's result separates two kinds of failure. An Outcome means the write could not
    // begin, and it is returned at once without a reread. nullopt means the transaction ran,
    // whether it was committed or rolled back; the details are then in out and the lists are
    // reread below.
    if (auto refused = state.fileWrites().run([&]() -> std::optional<Outcome> {
            ProjectWriter w;
            if (auto s = beginWrite(*blog, w); !s)
                return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
            if (!w.insertUrl(address))
                abandonWrite(w, out);
            else if (endWrite(w, out)) {
                out.rows = 1;
                state.log().addLogLine(kLogAddedNewUrl);
            }
            return std::nullopt;
        }))
        return *refused;
    reload(state, project, out);
    return out;
}

namespace {

// Takes back the stamps of the addresses `which` picks, in one transaction, and rereads the list.
Outcome requeueUrls(SharedState& state, std::size_t project, Result<std::size_t> (*which)(sql::Database&))
{
    // The callback decides which addresses are affected and returns how many. It runs on the
    // writer's own connection, inside the transaction begun here, so its changes are committed or
    // rolled back with it. An error from it abandons the write, while a count of zero is still
    // committed and logged.
    Outcome out;
    Blog* blog = projectAt(state, project);
    if (!blog)
        return out;
    if (auto refused = state.fileWrites().run([&]() -> std::optional<Outcome> {
            ProjectWriter w;
            if (auto s = beginWrite(*blog, w); !s)
                return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
            const auto count = which(w.database());
            if (!count)
                abandonWrite(w, out);
            else if (endWrite(w, out)) {
                out.rows = *count;
                state.log().addLogLine(requeuedUrlsLogLine(*count));
            }
            return std::nullopt;
        }))
        return *refused;
    reload(state, project, out);
    return out;
}

}  // namespace

Outcome requeueFailedUrls(SharedState& state, std::size_t project)
{
    return requeueUrls(state, project, requeueFailedIn);
}

Outcome requeueUncertainUrls(SharedState& state, std::size_t project)
{
    return requeueUrls(state, project, requeueUncertainIn);
}

Outcome addUrlsFromFile(SharedState& state, std::size_t project, const std::string& textFile)
{
    Outcome out;
    Blog* blog = projectAt(state, project);
    if (!blog)
        return out;
    std::unique_ptr<std::FILE, FileCloser> file;
    // On some platforms fopen succeeds on a directory and only the reads fail, which would pass
    // for an empty import. Checking first sends a directory down the same path as a file that
    // cannot be opened.
    if (platform::fileId(textFile) && !platform::isDirectory(textFile))
        file.reset(std::fopen(textFile.c_str(), "rb"));
    if (!file) {
        state.log().addLogLine(failedToOpenLogLine(textFile));
        out.ok = false;
        return out;
    }

    // The turn runs from the open to the reread, so the list shown is the one just written. The
    // import is one transaction on a local file; the queue and the registry stay free meanwhile.
    return state.fileWrites().run([&]() -> Outcome {
        ProjectWriter w;
        if (auto s = beginWrite(*blog, w); !s)
            return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
        LineReader reader(file.get());
        bool failed = false;
        // The reader clears good() while returning the last line, so that line is still handled
        // before the loop ends. A file holding "a", "b" and a final line feed yields "a", "b" and
        // an empty text, which the blank check skips.
        while (reader.good() && !failed) {
            const std::string address = trim(reader.next());
            if (address.empty())
                continue;
            if (w.insertUrl(address))
                ++out.rows;
            else
                failed = true;
        }
        if (failed)
            abandonWrite(w, out);
        else if (endWrite(w, out) && reader.cut())
            out.failed(importCut(reader.lineNumber(), reader.countRest()));
        // The reread below happens inside this same turn, while w is still in scope, so the
        // connection is closed by hand instead of being left to the destructor.
        w.close();
        // After an abandoned write out.rows is zero, so the log then reports 0 URLs.
        state.log().addLogLine(addedUrlsLogLine(out.rows));
        reload(state, project, out);
        return out;
    });
}

Outcome deleteUrls(SharedState& state, std::size_t project, std::vector<std::size_t> positions, DeletedRows* taken)
{
    Blog* blog = projectAt(state, project);
    return blog ? deleteUrlsIn(state, *blog, std::move(positions), taken) : Outcome{};
}

// Works on the record it is given and does not look it up in the state, so a copy of a project's
// lists can be used too. The positions refer to that record's own lists, which therefore must not
// be reread until the loop below has finished with them.
Outcome deleteUrlsIn(SharedState& state, Blog& record, std::vector<std::size_t> positions, DeletedRows* taken)
{
    Outcome out;
    Blog* blog = &record;
    positions = ascendingUnique(std::move(positions), blog->urlIds.size());
    if (positions.empty())
        return out;

    return state.fileWrites().run([&]() -> Outcome {
        ProjectWriter w;
        if (auto s = beginWrite(*blog, w); !s)
            return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
        bool failed = false;
        DeletedRows deleted{false, blog->path, {}, {}, {}};
        // In the file's order: a list sorted by another column would otherwise send every delete to
        // another page of the table, and a million of them would take minutes instead of a second.
        const auto byId = [&](std::size_t a, std::size_t b) { return blog->urlIds[a] < blog->urlIds[b]; };
        // With urlIds {30, 10, 20} and all three rows selected, the positions are visited as 1, 2,
        // 0.
        std::sort(positions.begin(), positions.end(), byId);
        for (const std::size_t p : positions) {
            if (w.deleteUrl(blog->urlIds[p])) {
                ++out.rows;
                // The id, text and date are copied now because the reread at the end replaces the
                // lists they come from.
                if (taken) {
                    deleted.ids.push_back(blog->urlIds[p]);
                    deleted.texts.push_back(blog->urlTexts[p]);
                    deleted.dates.push_back(blog->urlDates[p]);
                }
            } else if (w.busy() || !w.message().empty()) {
                failed = true;  // a row that is gone already is no failure; the file refusing is
            }
            if (failed)
                break;
        }
        if (failed)
            abandonWrite(w, out);
        else if (endWrite(w, out) && taken)
            *taken = std::move(deleted);
        w.close();
        state.log().addLogLine(deletedUrlsLogLine(out.rows));
        rereadLists(*blog, out);
        return out;
    });
}

Outcome addExclude(SharedState& state, std::size_t project, std::string_view text)
{
    Outcome out;
    Blog* blog = projectAt(state, project);
    if (!blog)
        return out;
    // The file is checked before the text, so a missing project file is reported even for a blank
    // entry. A blank entry with the file present writes nothing but still rereads the lists.
    if (!platform::isRegularFile(blog->path))
        return cannotOpen(Message(Code::ProjectCannotBeOpened, {blog->path}).text());
    const std::string entry = trim(text);
    if (!entry.empty()) {
        if (auto refused = state.fileWrites().run([&]() -> std::optional<Outcome> {
                ProjectWriter w;
                if (auto s = beginWrite(*blog, w); !s)
                    return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
                if (!w.insertExclude(entry))
                    abandonWrite(w, out);
                else if (endWrite(w, out))
                    out.rows = 1;
                return std::nullopt;
            }))
            return *refused;
    }
    reload(state, project, out);
    return out;
}

Outcome deleteExcludes(SharedState& state, std::size_t project, std::vector<std::size_t> positions, DeletedRows* taken)
{
    Outcome out;
    Blog* blog = projectAt(state, project);
    if (!blog)
        return out;
    positions = ascendingUnique(std::move(positions), blog->excludeIds.size());
    if (positions.empty())
        return out;
    if (auto refused = state.fileWrites().run([&]() -> std::optional<Outcome> {
            ProjectWriter w;
            if (auto s = beginWrite(*blog, w); !s)
                return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
            bool failed = false;
            // The leading true marks these rows as excludes, which restoreDeletedIn uses to pick
            // the table. Excludes carry no date, so the last list stays empty.
            DeletedRows deleted{true, blog->path, {}, {}, {}};
            for (const std::size_t p : positions) {
                if (w.deleteExclude(blog->excludeIds[p])) {
                    ++out.rows;
                    if (taken) {
                        deleted.ids.push_back(blog->excludeIds[p]);
                        deleted.texts.push_back(blog->excludeTexts[p]);
                    }
                } else if (w.busy() || !w.message().empty()) {
                    failed = true;
                }
                if (failed)
                    break;
            }
            if (failed)
                abandonWrite(w, out);
            else if (endWrite(w, out) && taken)
                *taken = std::move(deleted);
            return std::nullopt;
        }))
        return *refused;
    reload(state, project, out);
    return out;
}

Outcome restoreDeleted(SharedState& state, std::size_t project, const DeletedRows& rows)
{
    Blog* blog = projectAt(state, project);
    return blog ? restoreDeletedIn(state, *blog, rows) : Outcome{};
}

Outcome restoreDeletedIn(SharedState& state, Blog& record, const DeletedRows& rows)
{
    Outcome out;
    Blog* blog = &record;
    // Rows go back only into the file they were taken from, because their ids mean nothing in
    // another one.
    if (rows.empty() || blog->path != rows.path)
        return out;
    if (auto refused = state.fileWrites().run([&]() -> std::optional<Outcome> {
            ProjectWriter w;
            if (auto s = beginWrite(*blog, w); !s)
                return notOpened(s.failure()) ? cannotOpen(s.error()) : out.failed(s.failure());
            std::size_t restored = 0;
            bool failed = false;
            // In id order, for the same reason as a Delete.
            std::vector<std::size_t> order(rows.ids.size());
            // The rows are const and spread over parallel lists, so an index list is sorted in
            // their place. Ids {30, 10, 20} give the order 1, 2, 0, and each index then picks the
            // matching id, text and date.
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return rows.ids[a] < rows.ids[b]; });
            for (const std::size_t k : order) {
                if (failed)
                    break;
                // Each row returns under its old id. The dates list may be shorter than the ids,
                // in which case the row gets an empty date. One refused row ends the loop and
                // rolls back the ones already restored.
                failed = rows.excludes
                             ? !w.restoreExclude(rows.ids[k], rows.texts[k])
                             : !w.restoreUrl(rows.ids[k], rows.texts[k], k < rows.dates.size() ? rows.dates[k] : "");
                if (!failed)
                    ++restored;
            }
            if (failed)
                abandonWrite(w, out);
            else if (endWrite(w, out))
                out.rows = restored;
            return std::nullopt;
        }))
        return *refused;
    // Only restored URLs are logged; excludes come back without a log line.
    if (!rows.excludes && out.rows > 0)
        state.log().addLogLine(addedUrlsLogLine(out.rows));
    rereadLists(*blog, out);
    return out;
}

// The match is exact, including case: "Last visit" gives nullopt.
std::optional<UrlSortKey> urlSortKeyOfCaption(std::string_view caption)
{
    if (caption == "ID")
        return UrlSortKey::Id;
    if (caption == "URL")
        return UrlSortKey::Url;
    if (caption == "Last Visit")
        return UrlSortKey::LastVisit;
    return std::nullopt;
}

namespace {

// Builds the reordered list by moving elements out of the old one: {c, a, b} with order {1, 2, 0}
// becomes {a, b, c}. The order must name each position exactly once, since a repeated one would
// read an element that has already been moved from. The old list is spent afterwards, and the
// caller assigns the result over it.
template <class T>
std::vector<T> permuted(std::vector<T>& from, const std::vector<std::uint32_t>& order)
{
    std::vector<T> to;
    to.reserve(from.size());
    for (const auto p : order)
        to.push_back(std::move(from[p]));
    return to;
}

}  // namespace

std::vector<std::uint32_t> urlListOrder(const Blog& blog, UrlSortKey key)
{
    const std::size_t n = blog.urlTexts.size();
    std::vector<std::uint32_t> order;
    // The three lists are parallel, one entry per row. If their lengths differ no order can fit
    // them all, and the empty result tells the caller so.
    if (blog.urlIds.size() != n || blog.urlDates.size() != n)
        return order;
    switch (key) {
    case UrlSortKey::Id:
        order.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = static_cast<std::uint32_t>(i);
        // Entry i of the result is the old position of the row that belongs at place i: ids {30,
        // 10, 20} give {1, 2, 0}.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return blog.urlIds[a] < blog.urlIds[b]; });
        break;
    case UrlSortKey::Url: order = stableTextOrder(blog.urlTexts); break;
    case UrlSortKey::LastVisit: order = stableTextOrder(blog.urlDates); break;
    }
    return order;
}

void sortUrlList(Blog& blog, UrlSortKey key)
{
    if (blog.urlTexts.size() < 2)
        return;
    // The order is worked out once, before any list is moved, and applied to all three so that
    // each id keeps its own text and date. A size mismatch means urlListOrder declined, and the
    // lists stay as they are.
    const std::vector<std::uint32_t> order = urlListOrder(blog, key);
    if (order.size() != blog.urlTexts.size())
        return;
    blog.urlIds = permuted(blog.urlIds, order);
    blog.urlTexts = permuted(blog.urlTexts, order);
    blog.urlDates = permuted(blog.urlDates, order);
}

// All three lists are turned together to keep the rows aligned. Rows with equal keys swap their
// order as well, so this is not the same as a stable descending sort.
void reverseUrlList(Blog& blog)
{
    std::reverse(blog.urlIds.begin(), blog.urlIds.end());
    std::reverse(blog.urlTexts.begin(), blog.urlTexts.end());
    std::reverse(blog.urlDates.begin(), blog.urlDates.end());
}

// A row counts as visited when its date is not empty. The positions come out ascending and are
// valid only until the list is next sorted, reversed or reread.
std::vector<std::size_t> selectVisited(const Blog& blog)
{
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < blog.urlDates.size(); ++i)
        if (!blog.urlDates[i].empty())
            selected.push_back(i);
    return selected;
}

}  // namespace qm
