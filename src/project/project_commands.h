#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/blog.h"
#include "project/ledger.h"
#include "project/outcome.h"
#include "project/shared_state.h"

namespace qm {

inline constexpr const char* kFileAlreadyLoaded = "File already loaded.";
inline constexpr const char* kAccountSettingsSaved = "Account Settings Saved";

// The values of the "Account Settings", "Posting Add-On" and "Post Options" pages, as Save
// Changes copies them into the record.
struct AccountFields {
    std::int64_t bid = 0;
    std::string user, pass, url, wuser, wpass, wurl, cat, sig;
    bool pb = false;
    bool pw = false;
    // The accounts of the services outside the blog table, and the post options.
    ServiceAccounts accounts;
    ProjectOptions options;

    static AccountFields of(const Blog& b);
    void applyTo(Blog& b) const;
};

// The bID text as Save Changes reads it: a whole decimal number, or 0.
std::int64_t bidFromText(std::string_view text);

// The record at a position of the loaded-projects list, or nullptr. The record stays where it
// is until Close removes it (on the main thread).
Blog* projectAt(SharedState& state, std::size_t position);
// Whether a loaded project uses the file at `path`: the same file under any path text, a
// symbolic link or a hard link counts.
bool isLoaded(SharedState& state, const std::string& path);
// The account fields and add-on text of the project at `position`, copied as one step against
// a Save Changes.
std::optional<AccountFields> accountFieldsAt(SharedState& state, std::size_t position);

// How a project is loaded: as the file's one owner (the desktop program, every command that
// writes), or for a look that writes nothing (quillmere-cli's listing commands), which works
// while another Quillmere owns the file.
enum class Access { Own, Read };
// Whether Load reads the lists into memory; a command that only adds entries skips them.
enum class Lists { Read, Skip };

// New: creates the file, adds the project (position in Outcome::project), reads its lists and
// runs Save Changes with empty values. The project is added even when the file cannot be
// written; Outcome::ok says whether Save Changes completed. A path that a loaded project uses
// is refused with "File already loaded." (New would delete that project's file).
Outcome newProject(SharedState& state, const std::string& path);

// Settles the delivery journal of a file this process has just come to own: addresses taken
// and never sent go back to the list unvisited, posts left sending become uncertain. Logs a line
// for each when there were any.
void settleJournal(const Log& log, const std::string& path);

// Load: refuses a file already loaded, takes the owner lock (Access::Own; a file another
// Quillmere owns is refused, naming it), reads the header and adds the project with its lists.
Outcome loadProject(SharedState& state, const std::string& path, Access access = Access::Own,
                    Lists lists = Lists::Read);

// Save Changes: copies `edits` into the record (when given) and rewrites the file. Success
// gives info "Account Settings Saved". No project at `position`: nothing happens, ok.
Outcome saveChanges(SharedState& state, std::size_t position, const std::optional<AccountFields>& edits = {});

// Save As: copies the file as last stored to `newPath`, which the project then uses. The same
// path does nothing; another loaded project's path is refused. A failed copy is reported, and
// the project still moves to the new path, where the next Save Changes writes the whole record.
Outcome saveProjectAs(SharedState& state, std::size_t position, const std::string& newPath);

// Close: removes the project from the list and lets go of its file. Its queued entries leave
// the queue and their visit stamps are taken back in the file (one log line says how many);
// stamps the file refused before are tried once more. Asks nothing and saves no edits.
void closeProject(SharedState& state, std::size_t position);

// A page of the posting ledger of a loaded project (see readLedgerPage), read within a turn at
// the project files so that no write of this program meets it halfway. Fails once the project
// was closed.
Result<std::vector<LedgerRow>> ledgerPageOf(SharedState& state, ProjectSerial project, std::int64_t afterId,
                                            std::size_t limit);

// refreshLists with reload, the file side: rereads both lists of the project at `position`.
Outcome reloadLists(SharedState& state, std::size_t position);

}  // namespace qm
