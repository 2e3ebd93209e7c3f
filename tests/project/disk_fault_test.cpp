// A full or read-only disk at Save Changes, at a stamp and at an import: the old file stays
// intact, the caller gets a clear message, and nothing in memory is lost.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "project/project_file.h"
#include "store_fixture.h"
#include "urls/url_lists.h"

namespace qm::test {
namespace {

// Each test runs once per fault. The first two act on a mounted file system and so need root;
// ReadOnlyFolder uses mode bits alone on an ordinary folder.
enum class Fault { FullDisk, ReadOnlyMount, ReadOnlyFolder };

std::string nameOf(Fault f)
{
    switch (f) {
    case Fault::FullDisk: return "FullDisk";
    case Fault::ReadOnlyMount: return "ReadOnlyMount";
    case Fault::ReadOnlyFolder: return "ReadOnlyFolder";
    }
    return "?";
}

// A project on a small file system of its own (a 2 MB tmpfs), which each test then fills or
// makes read-only.
class DiskFaultTest : public StoreFixture, public ::testing::WithParamInterface<Fault> {
protected:
    std::string disk;
    std::string projectPath;
    std::size_t position = 0;
    // Set only once the mount has succeeded. TearDown runs even after SetUp has skipped, and must
    // not unmount a plain folder.
    bool mounted = false;

    void SetUp() override
    {
        disk = dir.file("disk");
        std::filesystem::create_directory(disk);
        if (GetParam() != Fault::ReadOnlyFolder) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "mounting a small file system needs root";
            if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0)
                GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
            mounted = true;
        }
        projectPath = disk + "/p.qmp";
        position = create(projectPath);
        Blog& b = project(position);
        // Odd k get a date, so the saved project starts with 50 dated and 50 undated rows.
        for (int k = 0; k < 100; ++k) {
            b.urlTexts.push_back("http://old.test/" + std::to_string(k));
            b.urlIds.push_back(0);
            b.urlDates.push_back(k % 2 ? "2024-01-01 00:00:00" : "");
        }
        ASSERT_TRUE(saveChanges(state, position).ok);
        ASSERT_TRUE(reloadLists(state, position).ok);  // the lists in the file's order
    }

    // Does not count on repairDisk having run, since a failed assertion or a skip can leave a test
    // early. An ordinary user could not delete files from a folder left at 0555.
    void TearDown() override
    {
        ::chmod(disk.c_str(), 0755);
        // MNT_DETACH takes the mount out of the tree at once, even if a file on it is still open.
        if (mounted)
            ::umount2(disk.c_str(), MNT_DETACH);
    }

    // Brings the fault about.
    void breakDisk()
    {
        switch (GetParam()) {
        case Fault::FullDisk: {
            const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            // Whole 4096-byte chunks fill the disk quickly; the loop ends when a write stores
            // nothing.
            const std::string chunk(4096, 'x');
            while (::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            ::close(fd);
            // The small leftover pieces too.
            const int fd2 = ::open((disk + "/filler2").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Single bytes take the room too small for a whole chunk. If the second file cannot
            // even be created, the disk is already full and the loop is skipped.
            while (fd2 >= 0 && ::write(fd2, "x", 1) > 0) {
            }
            if (fd2 >= 0)
                ::close(fd2);
            break;
        }
        // A remount changes the flags in place, so the project file stays there. The kernel
        // refuses to go read-only while a file on the mount is open for writing, so the project
        // file must be closed by now.
        case Fault::ReadOnlyMount:
            ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
            break;
        // Both modes are needed: 0444 on the file stops writing in place, 0555 on the folder stops
        // creating a temporary file or renaming one over the project. Neither binds root.
        case Fault::ReadOnlyFolder:
            ::chmod(projectPath.c_str(), 0444);
            ::chmod(disk.c_str(), 0555);
            break;
        }
    }

    // Undoes breakDisk for the same fault, so a test can repeat the failed operation on the same
    // project.
    void repairDisk()
    {
        switch (GetParam()) {
        case Fault::FullDisk:
            ::unlink((disk + "/filler").c_str());
            ::unlink((disk + "/filler2").c_str());
            break;
        case Fault::ReadOnlyMount:
            ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
            break;
        case Fault::ReadOnlyFolder:
            ::chmod(disk.c_str(), 0755);
            ::chmod(projectPath.c_str(), 0644);
            break;
        }
    }

    int temporaryFiles() const
    {
        int n = 0;
        // The comparison adds 1 for a name containing ".save-" and 0 for any other.
        for (const auto& e : std::filesystem::directory_iterator(disk))
            n += e.path().filename().string().find(".save-") != std::string::npos;
        return n;
    }

    // Reads the project from disk into a new Blog, header first and lists second, so the checks
    // see what was saved and not what memory holds. An unreadable header is recorded as a failure
    // and an empty Blog stands in.
    Blog reread() const
    {
        auto h = readProjectHeader(projectPath);
        EXPECT_TRUE(h.ok());
        Blog b = h.ok() ? std::move(h.value()) : Blog{};
        b.path = projectPath;
        EXPECT_TRUE(readProjectLists(b).ok);
        return b;
    }
};

TEST_P(DiskFaultTest, SaveChangesKeepsTheOldFileAndTheEdits)
{
    const std::string before = readFile(projectPath);
    AccountFields edits = AccountFields::of(project(position));
    edits.user = "edited user";
    {
        // These rows exist only in memory when the disk breaks, so the failing save is the first
        // to carry them.
        Blog& b = project(position);
        for (int k = 0; k < 20000; ++k) {  // more than the disk has room for
            b.urlTexts.push_back("http://new.test/" + std::to_string(k));
            b.urlIds.push_back(0);
            b.urlDates.push_back("");
        }
    }
    breakDisk();

    const Outcome o = saveChanges(state, position, edits);
    EXPECT_FALSE(o.ok);
    ASSERT_FALSE(o.errors.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(o.errors.front().rfind("Error while saving file:\n", 0), 0u) << o.text();
    EXPECT_TRUE(o.info.empty());
    EXPECT_EQ(readFile(projectPath), before);
    EXPECT_EQ(temporaryFiles(), 0);
    EXPECT_EQ(project(position).user, "edited user");
    // 100 rows from SetUp plus 20000 new ones: the failed save dropped none.
    EXPECT_EQ(project(position).urlTexts.size(), 20100u);

    // Once the disk is back, the same record saves whole.
    repairDisk();
    // No edits are passed this time, so the new user name can only come from the record the failed
    // save left in memory.
    const Outcome again = saveChanges(state, position);
    ASSERT_TRUE(again.ok) << again.text();
    const Blog b = reread();
    EXPECT_EQ(b.user, "edited user");
    EXPECT_EQ(b.urlTexts.size(), 20100u);
}

TEST_P(DiskFaultTest, StampReportsAndLeavesTheDateUnwritten)
{
    const std::string before = readFile(projectPath);
    const std::int32_t id = project(position).urlIds.front();
    breakDisk();
    const Status s = stampUrlDate(projectPath, id, "2030-12-31 23:59:59");
    // Root is not held back by mode bits, so the stamp may succeed and leave no failure to check.
    // The skip leaves before repairDisk; TearDown restores the folder's mode.
    if (GetParam() == Fault::ReadOnlyFolder && s.ok())
        GTEST_SKIP() << "the superuser writes a file whatever its mode";
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().rfind("The visit date cannot be written: ", 0), 0u) << s.error();
    repairDisk();
    EXPECT_EQ(readFile(projectPath), before);
    EXPECT_EQ(rawQuery(projectPath, "select count(*) from url where date='2030-12-31 23:59:59'"), "0");
}

TEST_P(DiskFaultTest, ImportReportsAndKeepsTheLists)
{
    std::string lines;
    for (int k = 0; k < 30000; ++k)  // more than the disk has room for
        lines += "http://import.test/page/" + std::to_string(k) + "\n";
    // Placed beside the disk folder, not in it, so the faults do not hinder reading the import
    // itself.
    const std::string textFile = dir.file("import.txt");
    writeFile(textFile, lines);
    const std::string before = readFile(projectPath);
    // A copy, so the comparison after the failed import covers each address and its order, not
    // just the number of rows.
    const std::vector<std::string> listBefore = project(position).urlTexts;
    breakDisk();

    const Outcome o = addUrlsFromFile(state, position, textFile);
    if (GetParam() == Fault::ReadOnlyFolder && o.ok)
        GTEST_SKIP() << "the superuser writes a file whatever its mode";
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.rows, 0u);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors.front().rfind("Save error:\n", 0), 0u) << o.text();
    EXPECT_EQ(project(position).urlTexts, listBefore);
    EXPECT_TRUE(sink->contains(" Added 0 URLs"));
    repairDisk();
    // Equal bytes show that no part of the import reached the file, not even the rows that might
    // have fitted.
    EXPECT_EQ(readFile(projectPath), before);

    // The same import goes through once the disk is back.
    const Outcome again = addUrlsFromFile(state, position, textFile);
    EXPECT_TRUE(again.ok) << again.text();
    // The 30000 lines differ by their number, and the failed attempt left none behind, so the
    // retry counts them all.
    EXPECT_EQ(again.rows, 30000u);
}

// The lambda supplies the last part of each test's name. GoogleTest wants these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultTest,
                         ::testing::Values(Fault::FullDisk, Fault::ReadOnlyMount, Fault::ReadOnlyFolder),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace qm::test
