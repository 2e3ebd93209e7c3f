/*
 * Runs the commands that create, load, save, copy and close projects against real files, then
 * checks the returned Outcome, the list of loaded projects and what is left on disk. Commands
 * address a project by its position in the shared state, so closing one shifts those behind it,
 * while a serial stays with its project. Account edits live in memory until saveChanges writes
 * them, which is why the tests close and reload, or query the file directly.
 */
#include <sys/stat.h>

#include <filesystem>

#include "project/project_file.h"
#include "store_fixture.h"
#include "urls/url_lists.h"

namespace qm::test {
namespace {

using ProjectCommandsTest = StoreFixture;

TEST_F(ProjectCommandsTest, LoadRefusesAPathThatIsLoaded)
{
    const std::string a = dir.file("a.qup"), b = dir.file("b.qup");
    create(a);
    create(b);
    // This removes a and moves b to 0; a then loads at 1, and the next close of 0 takes b away.
    closeProject(state, 0);
    ASSERT_TRUE(loadProject(state, a).ok);
    closeProject(state, 0);  // b goes; a stays loaded at 0
    EXPECT_EQ(loadProject(state, a).errors, std::vector<std::string>{"File already loaded."});
    EXPECT_EQ(state.projects().size(), 1u);
    // The comparison is by the file itself: another spelling, a symbolic link or a hard link
    // of the same file is the same file.
    std::filesystem::create_symlink(a, dir.file("link.qup"));
    std::filesystem::create_hard_link(a, dir.file("hard.qup"));
    for (const std::string& other : {dir.path().string() + "/./a.qup", dir.file("link.qup"), dir.file("hard.qup")})
        EXPECT_EQ(loadProject(state, other).errors, std::vector<std::string>{"File already loaded."}) << other;
    EXPECT_TRUE(loadProject(state, b).ok);
    EXPECT_EQ(state.projects().size(), 2u);
    EXPECT_FALSE(state.projects().checked(1));
    // A save replaces the file; the loaded project still knows it as its own.
    ASSERT_TRUE(saveChanges(state, 0).ok);
    // The save put a new file under the name a.qup. The symbolic link resolves that name, whereas
    // the earlier hard link would still name the old file.
    EXPECT_EQ(loadProject(state, dir.file("link.qup")).errors, std::vector<std::string>{"File already loaded."});
}

TEST_F(ProjectCommandsTest, NewReplacesAnExistingFileButNotALoadedOne)
{
    const std::string a = dir.file("a.qup");
    // These bytes are no database, so the single blog row found afterwards shows that New replaced
    // the file instead of opening it.
    writeFile(a, "old bytes");
    const Outcome o = newProject(state, a);
    ASSERT_TRUE(o.ok) << o.text();
    EXPECT_EQ(o.info, "Account Settings Saved");
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(rawQuery(a, "select count(*) from blog"), "1");
    const std::string before = readFile(a);
    EXPECT_EQ(newProject(state, a).errors, std::vector<std::string>{"File already loaded."});
    EXPECT_EQ(readFile(a), before);
    EXPECT_EQ(state.projects().size(), 1u);
}

TEST_F(ProjectCommandsTest, NewInAReadOnlyFolderStillAddsTheProject)
{
    const auto sub = dir.path() / "ro";
    std::filesystem::create_directories(sub);
    ::chmod(sub.c_str(), 0555);
    // Permission is given back before the first assertion, so a failing ASSERT cannot leave the
    // folder locked.
    const Outcome o = newProject(state, (sub / "p.qup").string());
    ::chmod(sub.c_str(), 0755);
    EXPECT_FALSE(o.ok);
    // The outcome names a project although ok is false, so a caller cannot take a failure to mean
    // that nothing was added.
    ASSERT_TRUE(o.project.has_value());
    EXPECT_EQ(o.errors.back(), "Error while saving file:\nCould not create the file.");
    EXPECT_EQ(o.info, "");
    EXPECT_EQ(state.projects().size(), 1u);
}

TEST_F(ProjectCommandsTest, SaveChangesCopiesTheEditsIn)
{
    const std::string a = dir.file("a.qup");
    create(a);
    AccountFields f;
    f.bid = bidFromText("12x");  // not a whole number: 0
    f.user = "me";
    f.wpass = "pw";
    f.pw = true;
    f.sig = "sig";
    const Outcome o = saveChanges(state, 0, f);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.info, "Account Settings Saved");
    closeProject(state, 0);
    ASSERT_TRUE(loadProject(state, a).ok);
    EXPECT_EQ(project().bid, 0);
    EXPECT_EQ(project().user, "me");
    EXPECT_EQ(project().wpass, "pw");
    EXPECT_TRUE(project().pw);
    EXPECT_EQ(project().sig, "sig");
    EXPECT_EQ(bidFromText("  42"), 42);
    // No project there: nothing happens.
    const Outcome none = saveChanges(state, 5, f);
    // ok is true here too; the empty info is what tells a skipped save from a real one.
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.info, "");
}

TEST_F(ProjectCommandsTest, SaveAsCopiesTheFileAsLastStored)
{
    const std::string a = dir.file("a.qup"), b = dir.file("b.qup"), c = dir.file("c.qup");
    create(a);
    addUrl(state, 0, "http://stored");
    ::chmod(a.c_str(), 0640);
    project().user = "pending edit";
    // b exists but is not loaded, which lets Save As replace it. The attempt further down fails
    // because by then a loaded project owns b.
    writeFile(b, "an old file at the new name");

    EXPECT_TRUE(saveProjectAs(state, 0, a).ok);  // the same name does nothing
    EXPECT_EQ(project().path, a);

    const Outcome o = saveProjectAs(state, 0, b);
    ASSERT_TRUE(o.ok) << o.text();
    EXPECT_EQ(project().path, b);
    EXPECT_EQ(readFile(b), readFile(a));
    EXPECT_EQ(modeOf(b), 0640u);
    EXPECT_EQ(rawQuery(b, "select user from blog"), "");  // the pending edit is not in the copy
    // The path has moved to b, so this save writes there and a keeps its empty user.
    ASSERT_TRUE(saveChanges(state, 0).ok);
    EXPECT_EQ(rawQuery(b, "select user from blog"), "pending edit");
    EXPECT_EQ(rawQuery(a, "select user from blog"), "");

    // Another loaded project's file is not overwritten.
    create(c);
    EXPECT_EQ(saveProjectAs(state, 1, b).errors, std::vector<std::string>{"File already loaded."});
    EXPECT_EQ(project(1).path, c);
}

TEST_F(ProjectCommandsTest, SaveAsIntoAReadOnlyFolderSaysSo)
{
    const std::string a = dir.file("a.qup");
    create(a);
    const auto sub = dir.path() / "ro";
    std::filesystem::create_directories(sub);
    ::chmod(sub.c_str(), 0555);
    const std::string target = (sub / "b.qup").string();
    const Outcome o = saveProjectAs(state, 0, target);
    ::chmod(sub.c_str(), 0755);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::string>{"Error while saving file:\nCould not create the file."});
    EXPECT_FALSE(std::filesystem::exists(target));
    // The project moves anyway; the next Save Changes writes the whole record there.
    EXPECT_EQ(project().path, target);
    // The folder is writable again, so the save can create the file that the copy could not.
    EXPECT_TRUE(saveChanges(state, 0).ok);
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(ProjectCommandsTest, CloseDropsTheProjectAndItsQueueEntries)
{
    create(dir.file("a.qup"));
    create(dir.file("b.qup"));
    const ProjectSerial a = state.serialAt(0), b = state.serialAt(1);
    ASSERT_NE(a, b);
    state.enqueue({"http://a", a, 0, "", {}});
    state.enqueue({"http://b", b, 0, "", {}});
    // b moves from position 1 to 0, and the queue loses the one entry that carries a's serial.
    closeProject(state, 0);
    ASSERT_EQ(state.projects().size(), 1u);
    EXPECT_EQ(project().path, dir.file("b.qup"));
    ASSERT_EQ(state.queue().size(), 1u);
    // The entry keeps its project's serial; the position is derived from it.
    EXPECT_EQ(state.queue().entries().front().project, b);
    EXPECT_EQ(state.positionOf(b), 0u);
    // A closed project's serial gives no position, rather than 0, which now belongs to b.
    EXPECT_FALSE(state.positionOf(a));
    closeProject(state, 7);  // nothing there
    EXPECT_EQ(state.projects().size(), 1u);
}

}  // namespace
}  // namespace qm::test
