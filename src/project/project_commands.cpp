#include "project/project_commands.h"

#include "common/platform.h"
#include "common/text.h"
#include "project/journal.h"
#include "project/project_file.h"

namespace qm {

AccountFields AccountFields::of(const Blog& b)
{
    AccountFields f;
    f.bid = b.bid;
    f.user = b.user;
    f.pass = b.pass;
    f.url = b.url;
    f.wuser = b.wuser;
    f.wpass = b.wpass;
    f.wurl = b.wurl;
    f.cat = b.cat;
    f.sig = b.sig;
    f.pb = b.pb;
    f.pw = b.pw;
    f.accounts = b.accounts;
    f.options = b.options;
    return f;
}

void AccountFields::applyTo(Blog& b) const
{
    b.bid = bid;
    b.user = user;
    b.pass = pass;
    b.url = url;
    b.wuser = wuser;
    b.wpass = wpass;
    b.wurl = wurl;
    b.cat = cat;
    b.sig = sig;
    b.pb = pb;
    b.pw = pw;
    b.accounts = accounts;
    b.options = options;
}

std::int64_t bidFromText(std::string_view text) { return parseInt64(text).value_or(0); }

Blog* projectAt(SharedState& state, std::size_t position) { return state.projects().at(position); }

Result<std::vector<LedgerRow>> ledgerPageOf(SharedState& state, ProjectSerial project, std::int64_t afterId,
                                            std::size_t limit)
{
    Result<std::vector<LedgerRow>> page = fail(Code::ProjectNoLongerLoaded);
    state.withFileOf(project, [&] {
        const auto position = state.positionOf(project);
        page = readLedgerPage(state.projects().pathOf(*position), afterId, limit);
    });
    return page;
}

std::optional<AccountFields> accountFieldsAt(SharedState& state, std::size_t position)
{
    std::optional<AccountFields> fields;
    state.projects().view(position, [&](const Blog& b) { fields = AccountFields::of(b); });
    return fields;
}

bool isLoaded(SharedState& state, const std::string& path)
{
    const auto id = platform::fileId(path);
    // Records are appended, moved and removed on the main thread only, which is this one.
    for (const auto& p : state.projects().list()) {
        if (!p.blog)
            continue;
        if (p.blog->path == path)
            return true;
        // Held locks name the file itself, even after it was renamed or replaced by a save.
        if (id && ((p.blog->owner && p.blog->owner->held() && p.blog->owner->id() == *id) ||
                   platform::fileId(p.blog->path) == id))
            return true;
    }
    return false;
}

namespace {
void append(Outcome& to, const Outcome& from)
{
    to.addErrors(from);
}

// Takes the owner lock of an existing file. Busy gives the message naming the owner; a file
// that cannot be opened gives no message (the read that follows reports it).
std::shared_ptr<platform::FileLock> takeOwnership(const std::string& path, Message& refusal)
{
    auto lock = std::make_shared<platform::FileLock>();
    switch (lock->tryLock(path)) {
    case platform::FileLock::Result::Locked: lock->recordOwner(); return lock;
    case platform::FileLock::Result::Busy:
        refusal = openElsewhereMessage(platform::FileLock::ownerOf(lock->id()));
        break;
    case platform::FileLock::Result::Failed: break;
    }
    return nullptr;
}
}  // namespace

Outcome newProject(SharedState& state, const std::string& path)
{
    Outcome out;
    if (isLoaded(state, path))
        return out.failed(Code::FileAlreadyLoaded);
    // New replaces the file at the path: never one that another Quillmere has open.
    std::shared_ptr<platform::FileLock> previous;
    if (platform::fileId(path)) {
        Message refusal;
        previous = takeOwnership(path, refusal);
        if (!refusal.empty())
            return out.failed(saveError(refusal));
    }
    append(out, createProjectFile(path));
    previous.reset();

    auto blog = std::make_unique<Blog>();
    blog->path = path;
    Message refusal;
    blog->owner = takeOwnership(path, refusal);
    // One turn at the files for the record's first write; the file is new and empty, so the
    // turn is short.
    return state.fileWrites().run([&] {
        const std::size_t position = state.addProject(std::move(blog));
        out.project = position;
        append(out, reloadLists(state, position));
        const Outcome saved = saveChanges(state, position, AccountFields{});
        append(out, saved);
        out.info = saved.info;
        out.ok = saved.ok;
        return out;
    });
}

void settleJournal(const Log& log, const std::string& path)
{
    const auto settled = journalRecover(path);
    if (!settled) {
        log.addError(" The delivery journal of " + path + " cannot be settled", settled.error());
        return;
    }
    if (settled->returned > 0)
        log.addLogLine(" Recovered " + path + ": " + std::to_string(settled->returned) +
                       (settled->returned == 1 ? " URL that was" : " URLs that were") +
                       " queued but not posted when the program last stopped; unvisited again");
    if (settled->uncertain > 0)
        log.addLogLine(" Recovered " + path + ": " + std::to_string(settled->uncertain) +
                       (settled->uncertain == 1 ? " post was" : " posts were") +
                       " being sent when the program last stopped; each is checked with its blog before any retry");
}

Outcome loadProject(SharedState& state, const std::string& path, Access access, Lists lists)
{
    Outcome out;
    if (isLoaded(state, path))
        return out.failed(Code::FileAlreadyLoaded);
    std::shared_ptr<platform::FileLock> owner;
    if (access == Access::Own) {
        Message refusal;
        owner = takeOwnership(path, refusal);
        if (!refusal.empty())
            return out.failed(loadError(refusal));
    }
    auto header = readProjectHeader(path);
    if (!header)
        return out.failed(header.failure());
    header->owner = std::move(owner);
    header->listsHeld = lists == Lists::Read;
    if (const std::string damage = projectFileDamage(path); !damage.empty())
        out.error(Message(Code::ProjectDamagedShown, {damage}));

    // A file that cannot be written keeps its journal as it is: it is read, never settled.
    if (header->owner && projectFileWritable(path))
        state.fileWrites().run([&] { settleJournal(state.log(), path); });
    // Nothing of the project is queued yet, so its lists are read without a turn at the files.
    const std::size_t position = state.addProject(std::make_unique<Blog>(std::move(header.value())));
    out.project = position;
    append(out, reloadLists(state, position));
    return out;
}

Outcome saveChanges(SharedState& state, std::size_t position, const std::optional<AccountFields>& edits)
{
    Outcome out;
    Blog* blog = projectAt(state, position);
    if (!blog)
        return out;
    // The worker copies a record's account fields when it takes an entry: never half of them.
    if (edits)
        state.projects().update(position, [&](Blog& b) { edits->applyTo(b); });
    // One transaction rewriting a record and its small tables.
    out = state.fileWrites().run([&] { return rewriteProjectFile(*blog); });
    if (out.ok)
        out.info = kAccountSettingsSaved;
    return out;
}

Outcome saveProjectAs(SharedState& state, std::size_t position, const std::string& newPath)
{
    Outcome out;
    Blog* blog = projectAt(state, position);
    if (!blog || newPath == blog->path)
        return out;
    if (isLoaded(state, newPath))
        return out.failed(Code::FileAlreadyLoaded);
    // The copy replaces the file at the new path: never one that another Quillmere has open.
    std::shared_ptr<platform::FileLock> replaced;
    if (platform::fileId(newPath)) {
        Message refusal;
        replaced = takeOwnership(newPath, refusal);
        if (!refusal.empty())
            return out.failed(saveError(refusal));
    }
    // The copy reads the file as last committed: no write of this process may be halfway.
    if (auto copied = state.fileWrites().run([&] { return copyProjectFile(blog->path, newPath); }); !copied)
        out.failed(copied.failure());
    replaced.reset();
    // The owner now owns the copy; the file it leaves is free for others.
    std::shared_ptr<platform::FileLock> owner = blog->owner;
    if (owner) {
        Message refusal;
        owner = takeOwnership(newPath, refusal);
        if (!owner)
            owner = std::make_shared<platform::FileLock>();
    }
    // The old lock is let go after the change, outside the registry's lock.
    state.projects().update(position, [&](Blog& b) {
        b.path = newPath;
        std::swap(b.owner, owner);
    });
    owner.reset();
    return out;
}

namespace {
void closeWithinTurn(SharedState& state, std::size_t position)
{
    Blog* blog = projectAt(state, position);
    if (!blog)
        return;
    const std::string path = blog->path;
    auto pending = std::move(blog->pendingStamps);
    const bool owned = blog->owner && blog->owner->held();
    // The record (and with it the owner lock) goes after the file was written.
    SharedState::Removed removed = state.removeProject(position);
    const std::vector<QueueEntry>& dropped = removed.entries;
    if (!owned || (pending.empty() && dropped.empty()))
        return;
    ProjectWriter w;
    std::size_t returned = 0;
    std::vector<std::int64_t> records;
    if (w.open(path) && w.begin()) {
        w.writePendingStamps(pending);
        for (const auto& e : dropped) {
            if (!e.records.empty())
                records.insert(records.end(), e.records.begin(), e.records.end());
            else if (e.id != 0 && !e.date.empty() && w.clearUrlDate(e.id, e.date))
                ++returned;
        }
        if (!w.commit())
            returned = 0;
    }
    w.close();
    // Journaled entries go back with their records.
    if (const auto back = journalReturn(path, records))
        returned += *back;
    else
        state.log().addError(" The delivery journal of " + path + " cannot be settled", back.error());
    if (!dropped.empty()) {
        std::string line =
            " Closed project " + path + ": " + std::to_string(dropped.size()) + " queued URLs were not posted";
        line += returned == dropped.size() ? "; they are unvisited again"
                                           : "; " + std::to_string(returned) + " of them are unvisited again";
        state.log().addLogLine(line);
    }
}
}  // namespace

void closeProject(SharedState& state, std::size_t position)
{
    // One turn at the files from the removal to the last stamp taken back: a journal step of
    // the worker either came before it or finds the project gone. The turn is one transaction
    // of stamp updates and one of journal updates, for the entries that were queued.
    state.fileWrites().run([&] { closeWithinTurn(state, position); });
}

Outcome reloadLists(SharedState& state, std::size_t position)
{
    Blog* blog = projectAt(state, position);
    // Lists another thread has in hand are reread when it gives them back.
    if (!blog || !blog->listsHeld || blog->listsInWork)
        return {};
    return readProjectLists(*blog);
}

}  // namespace qm
