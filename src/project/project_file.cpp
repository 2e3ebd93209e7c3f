#include "project/project_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/text.h"
#include "project/password.h"

namespace qm {

namespace {

// The stored form of a text, alive while it is bound. Texts without an apostrophe are bound
// as they are, which keeps a rewrite of a large list from copying every address.
class StoredText {
public:
    explicit StoredText(std::string_view text)
    {
        if (text.find('\'') == std::string_view::npos) {
            view_ = text;
        } else {
            buf_ = encodeStored(std::string(text));
            view_ = buf_;
        }
    }
    std::string_view view() const { return view_; }

private:
    std::string buf_;
    std::string_view view_;
};

std::string decoded(std::string_view stored)
{
    std::string s(stored);
    if (s.find('\f') != std::string::npos)
        s = decodeStored(std::move(s));
    return s;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path)
{
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The file a save really replaces: a link is followed, so the link stays a link.
std::string saveTarget(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto real = std::filesystem::canonical(path, ec);
        if (!ec)
            return real.string();
    }
    return path;
}

bool writableEntry(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

bool syncPath(const std::string& path, bool folder)
{
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A new, empty file beside the target, removed again unless it was moved into place.
class TempFile {
public:
    bool create(const std::string& target)
    {
        std::random_device rd;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".save-%08x%04x", rd(), rd() & 0xffffu);
            const std::string name = target + suffix;
            // 0666 lets the umask decide, as for any new file the user creates.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                // Held while the file lives: a save that is running keeps its temporary file
                // safe from removeStaleTemporaries; a killed one lets go of it.
                ::flock(fd, LOCK_EX);
                lock_ = fd;
                path_ = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    ~TempFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (lock_ >= 0)
            ::close(lock_);
    }
    const std::string& path() const { return path_; }

    // Makes the content durable, gives it the old file's permissions and owner, and moves
    // it over the target; the folder entry is made durable last.
    bool replace(const std::string& target, bool adoptTargetMode = true)
    {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat old {};
        if (adoptTargetMode && ::stat(target.c_str(), &old) == 0) {
            ::fchmod(fd, old.st_mode & 07777);
            if (::geteuid() == 0)
                [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced || ::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        path_.clear();
        syncPath(folderOf(target), true);
        return true;
    }

private:
    std::string path_;
    int lock_ = -1;
};

// Temporary files of saves that were killed before they could remove them (each one as large
// as the project): removed before the next save, unless a running save still holds one.
void removeStaleTemporaries(const std::string& target)
{
    const std::filesystem::path t(target);
    const std::string prefix = t.filename().string() + ".save-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

}  // namespace

bool projectFileWritable(const std::string& path)
{
    const std::string target = saveTarget(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !writableEntry(target))
        return false;
    return writableEntry(folderOf(target));
}

Status copyProjectFile(const std::string& from, const std::string& to)
{
    const std::string target = saveTarget(to);
    if (!projectFileWritable(target))
        return fail(kSaveCreateError);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(kSaveCreateError);
    struct stat st {};
    TempFile temp;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && temp.create(target);
    if (ok) {
        const int out = ::open(temp.path().c_str(), O_WRONLY | O_CLOEXEC);
        ok = out >= 0;
        char buf[1 << 16];
        while (ok) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
        }
        if (out >= 0) {
            ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
            ok = (::close(out) == 0) && ok;
        }
    }
    ::close(in);
    // The copy keeps the source's permissions, not those of the file it replaces.
    if (!ok || !temp.replace(target, false))
        return fail(kSaveCreateError);
    return {};
}

Outcome createProjectFile(const std::string& path)
{
    Outcome out;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return out.failedSilently(std::string("The old file cannot be removed: ") + std::strerror(errno));
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::Create))
        return out.failedSilently(db.message());
    if (!db.exec(kCreateUrlTable))
        out.error(kSaveErrorPrefix + db.message());
    if (!db.exec(kCreateEurlTable))
        out.error(kSaveErrorPrefix + db.message());
    return out;
}

Result<Blog> readProjectHeader(const std::string& path)
{
    // A directory or a missing file is not opened (SQLite would create an empty database).
    if (!isRegularFile(path))
        return fail(kLoadOpenError);
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::OpenExisting))
        return fail(kLoadOpenError);
    sql::Statement st;
    if (!st.prepare(db, kSelectBlog) || st.step() != sql::Statement::Step::Row || st.columnCount() < 10)
        return fail(kLoadCorruptedError);

    Blog blog;
    blog.path = path;
    const auto bid = parseInt32(decoded(st.columnText(0)));
    if (!bid)
        return fail(kLoadCorruptedError);
    blog.bid = *bid;
    blog.user = decoded(st.columnText(1));
    auto pass = unprotectPassword(std::string(st.columnText(2)));
    auto wpass = unprotectPassword(std::string(st.columnText(5)));
    if (!pass)
        return fail(std::string("Error while loading file:\n") + pass.error());
    if (!wpass)
        return fail(std::string("Error while loading file:\n") + wpass.error());
    blog.pass = std::move(pass.value());
    blog.wpass = std::move(wpass.value());
    blog.url = decoded(st.columnText(3));
    blog.wuser = decoded(st.columnText(4));
    blog.wurl = decoded(st.columnText(6));
    blog.pb = st.columnText(7).substr(0, 1) != "0";
    blog.pw = st.columnText(8).substr(0, 1) != "0";
    blog.cat = decoded(st.columnText(9));

    sql::Statement ps;
    if (ps.prepare(db, kSelectPset) && ps.step() == sql::Statement::Step::Row && ps.columnCount() >= 2) {
        blog.furl = decoded(ps.columnText(0));
        blog.sig = decoded(ps.columnText(1));
    }
    return blog;
}

Outcome readProjectLists(Blog& blog)
{
    Outcome out;
    sql::Database db;
    if (!isRegularFile(blog.path) || !db.open(blog.path, sql::Database::Mode::OpenExisting))
        return out.failedSilently("The project file " + blog.path + " cannot be opened.");

    sql::Statement st;
    if (!st.prepare(db, kSelectUrls))
        return out.failed(kSqlErrorPrefix + db.message());
    const int columns = st.columnCount();
    std::vector<std::string> texts;
    std::vector<std::int32_t> ids;
    std::vector<std::string> dates;
    for (;;) {
        const auto r = st.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return out.failed(kSqlErrorPrefix + db.message());
        ids.push_back(static_cast<std::int32_t>(st.columnInt(0)));
        texts.push_back(columns > 1 ? decoded(st.columnText(1)) : std::string());
        dates.emplace_back(columns > 3 ? st.columnText(3) : std::string_view());
    }
    blog.urlTexts = std::move(texts);
    blog.urlIds = std::move(ids);
    blog.urlDates = std::move(dates);

    // Gives an older file its exclude table; fails harmlessly on every other file.
    db.exec(kCreateEurlTable);

    sql::Statement es;
    if (!es.prepare(db, kSelectEurls))
        return out.failed(kSqlErrorPrefix + db.message());
    const int ecolumns = es.columnCount();
    std::vector<std::string> etexts;
    std::vector<std::int32_t> eids;
    for (;;) {
        const auto r = es.step();
        if (r == sql::Statement::Step::Done)
            break;
        if (r == sql::Statement::Step::Error)
            return out.failed(kSqlErrorPrefix + db.message());
        eids.push_back(static_cast<std::int32_t>(es.columnInt(0)));
        etexts.push_back(ecolumns > 1 ? decoded(es.columnText(1)) : std::string());
    }
    blog.excludeTexts = std::move(etexts);
    blog.excludeIds = std::move(eids);
    return out;
}

Outcome rewriteProjectFile(Blog& blog)
{
    Outcome out;
    auto pass = protectPassword(blog.pass);
    if (!pass)
        return out.failed(std::string(kSaveDataError) + "\n" + pass.error());
    auto wpass = protectPassword(blog.wpass);
    if (!wpass)
        return out.failed(std::string(kSaveDataError) + "\n" + wpass.error());

    const std::string target = saveTarget(blog.path);
    TempFile temp;
    if (projectFileWritable(target))
        removeStaleTemporaries(target);
    if (!projectFileWritable(target) || !temp.create(target))
        return out.failed(kSaveCreateError);

    {
        sql::Database db;
        if (!db.open(temp.path(), sql::Database::Mode::Create))
            return out.failed(kSaveCreateError);
        // The temporary file only counts once it is complete and renamed, so it needs no
        // journal and no syncs of its own; it is synced once, before the rename.
        db.exec("PRAGMA journal_mode=OFF");
        db.exec("PRAGMA synchronous=OFF");
        db.exec("PRAGMA locking_mode=EXCLUSIVE");
        db.exec("PRAGMA cache_size=-65536");
        if (!db.exec(kBeginTransaction))
            return out.failed(kSaveCreateError);
        if (!db.exec(kCreateBlogTable))
            return out.failed(kSaveStructureError + db.message());

        {
            sql::Statement ins;
            const StoredText user(blog.user), url(blog.url), wuser(blog.wuser), wurl(blog.wurl), cat(blog.cat);
            const StoredText spass(pass.value()), swpass(wpass.value());
            const bool ok = ins.prepare(db, kInsertBlog) && ins.bindInt(1, blog.bid) && ins.bindText(2, user.view()) &&
                            ins.bindText(3, spass.view()) && ins.bindText(4, url.view()) &&
                            ins.bindText(5, wuser.view()) && ins.bindText(6, swpass.view()) &&
                            ins.bindText(7, wurl.view()) && ins.bindInt(8, blog.pb ? 1 : 0) &&
                            ins.bindInt(9, blog.pw ? 1 : 0) && ins.bindText(10, cat.view()) &&
                            ins.step() == sql::Statement::Step::Done;
            if (!ok)
                return out.failed(kSaveDataError);
        }

        if (!db.exec(kCreateUrlTable))
            out.error(kSaveErrorPrefix + db.message());
        if (!db.exec(kCreatePsetTable))
            out.error(kSaveErrorPrefix + db.message());
        {
            sql::Statement ins;
            const StoredText sig(blog.sig);
            if (ins.prepare(db, kInsertPset) && ins.bindText(1, sig.view()) && ins.bindText(2, std::string_view()))
                (void)ins.step();  // a missing pset row reads as empty texts
        }

        {
            sql::Statement ins;
            const bool prepared = ins.prepare(db, kInsertUrlWithDate);
            for (std::size_t k = 0; k < blog.urlTexts.size(); ++k) {
                const StoredText text(blog.urlTexts[k]);
                const bool ok = prepared && ins.bindText(1, text.view()) && ins.bindText(2, blog.urlDates[k]) &&
                                ins.step() == sql::Statement::Step::Done;
                if (prepared)
                    ins.reset();
                if (!ok)
                    out.error(kSaveRowError);
            }
        }

        if (!db.exec(kCreateEurlTable))
            out.error(kSaveErrorPrefix + db.message());
        {
            sql::Statement ins;
            const bool prepared = ins.prepare(db, kInsertEurl);
            for (const auto& t : blog.excludeTexts) {
                const StoredText text(t);
                const bool ok =
                    prepared && ins.bindText(1, text.view()) && ins.step() == sql::Statement::Step::Done;
                if (prepared)
                    ins.reset();
                if (!ok)
                    out.error(kSaveRowError);
            }
        }

        if (!db.exec(kCommit))
            return out.failed(kSaveDataError);
    }

    if (!temp.replace(target))
        return out.failed(kSaveCreateError);

    for (std::size_t k = 0; k < blog.urlIds.size(); ++k)
        blog.urlIds[k] = static_cast<std::int32_t>(k + 1);
    for (std::size_t k = 0; k < blog.excludeIds.size(); ++k)
        blog.excludeIds[k] = static_cast<std::int32_t>(k + 1);
    return out;
}

Status ProjectWriter::open(const std::string& path)
{
    if (!isRegularFile(path))
        return fail("The project file " + path + " cannot be opened.");
    if (!db_.open(path, sql::Database::Mode::OpenExisting))
        return fail("The project file " + path + " cannot be opened: " + db_.message());
    return {};
}

bool ProjectWriter::begin() { return db_.exec(kBeginTransaction); }
bool ProjectWriter::commit() { return db_.exec(kCommit); }

void ProjectWriter::close()
{
    insertUrl_ = {};
    insertExclude_ = {};
    deleteUrl_ = {};
    deleteExclude_ = {};
    setDate_ = {};
    db_.close();
}

bool ProjectWriter::run(sql::Statement& st, const char* text, std::string_view value, std::int64_t id,
                        bool withText, bool withId)
{
    if (!st.isPrepared() && !st.prepare(db_, text))
        return false;
    const StoredText stored(value);
    int index = 1;
    bool ok = true;
    if (withText)
        ok = st.bindText(index++, stored.view());
    if (withId)
        ok = ok && st.bindInt(index, id);
    ok = ok && st.step() == sql::Statement::Step::Done && db_.changes() > 0;
    st.reset();
    return ok;
}

bool ProjectWriter::insertUrl(std::string_view address) { return run(insertUrl_, kInsertUrl, address, 0, true, false); }

bool ProjectWriter::insertExclude(std::string_view text)
{
    return run(insertExclude_, kInsertEurl, text, 0, true, false);
}

bool ProjectWriter::deleteUrl(std::int32_t id) { return run(deleteUrl_, kDeleteUrl, {}, id, false, true); }

bool ProjectWriter::deleteExclude(std::int32_t id) { return run(deleteExclude_, kDeleteEurl, {}, id, false, true); }

bool ProjectWriter::setUrlDate(std::int32_t id, std::string_view date)
{
    // A date text holds no apostrophe and is stored as it is.
    if (!setDate_.isPrepared() && !setDate_.prepare(db_, kUpdateUrlDate))
        return false;
    const bool ok = setDate_.bindText(1, date) && setDate_.bindInt(2, id) &&
                    setDate_.step() == sql::Statement::Step::Done && db_.changes() > 0;
    setDate_.reset();
    return ok;
}

Status stampUrlDate(const std::string& path, std::int32_t id, const std::string& date)
{
    ProjectWriter w;
    if (auto s = w.open(path); !s)
        return s;
    if (!w.setUrlDate(id, date))
        return fail("The visit date cannot be written: " + w.message());
    return {};
}

}  // namespace qm
