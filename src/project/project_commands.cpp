#include "project/project_commands.h"

#include <mutex>

#include "common/text.h"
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
}

std::int32_t bidFromText(std::string_view text) { return parseInt32(text).value_or(0); }

Blog* projectAt(SharedState& state, std::size_t position)
{
    std::lock_guard lock(state.dataMutex());
    if (position >= state.projects.size())
        return nullptr;
    return state.projects[position].blog.get();
}

std::optional<AccountFields> accountFieldsAt(SharedState& state, std::size_t position)
{
    std::lock_guard lock(state.dataMutex());
    if (position >= state.projects.size() || !state.projects[position].blog)
        return std::nullopt;
    return AccountFields::of(*state.projects[position].blog);
}

bool isLoaded(SharedState& state, const std::string& path)
{
    std::lock_guard lock(state.dataMutex());
    for (const auto& p : state.projects)
        if (p.blog && p.blog->path == path)
            return true;
    return false;
}

namespace {
void append(Outcome& to, const Outcome& from)
{
    to.errors.insert(to.errors.end(), from.errors.begin(), from.errors.end());
}
}  // namespace

Outcome newProject(SharedState& state, const std::string& path)
{
    Outcome out;
    if (isLoaded(state, path))
        return out.failed(kFileAlreadyLoaded);
    append(out, createProjectFile(path));

    auto blog = std::make_unique<Blog>();
    blog->path = path;
    std::lock_guard lock(state.dataMutex());
    const std::size_t position = state.addProject(std::move(blog));
    out.project = position;
    append(out, reloadLists(state, position));
    const Outcome saved = saveChanges(state, position, AccountFields{});
    append(out, saved);
    out.info = saved.info;
    out.ok = saved.ok;
    return out;
}

Outcome loadProject(SharedState& state, const std::string& path)
{
    Outcome out;
    if (isLoaded(state, path))
        return out.failed(kFileAlreadyLoaded);
    auto header = readProjectHeader(path);
    if (!header)
        return out.failed(header.error());

    std::lock_guard lock(state.dataMutex());
    const std::size_t position = state.addProject(std::make_unique<Blog>(std::move(header.value())));
    out.project = position;
    append(out, reloadLists(state, position));
    return out;
}

Outcome saveChanges(SharedState& state, std::size_t position, const std::optional<AccountFields>& edits)
{
    Outcome out;
    std::lock_guard lock(state.dataMutex());
    Blog* blog = projectAt(state, position);
    if (!blog)
        return out;
    if (edits)
        edits->applyTo(*blog);
    out = rewriteProjectFile(*blog);
    if (out.ok)
        out.info = kAccountSettingsSaved;
    return out;
}

Outcome saveProjectAs(SharedState& state, std::size_t position, const std::string& newPath)
{
    Outcome out;
    std::lock_guard lock(state.dataMutex());
    Blog* blog = projectAt(state, position);
    if (!blog || newPath == blog->path)
        return out;
    if (isLoaded(state, newPath))
        return out.failed(kFileAlreadyLoaded);
    if (auto copied = copyProjectFile(blog->path, newPath); !copied)
        out.failed(copied.error());
    blog->path = newPath;
    return out;
}

void closeProject(SharedState& state, std::size_t position) { state.removeProject(position); }

Outcome reloadLists(SharedState& state, std::size_t position)
{
    Blog* blog = projectAt(state, position);
    if (!blog)
        return {};
    return readProjectLists(*blog);
}

}  // namespace qm
