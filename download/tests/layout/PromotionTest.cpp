// The promotion of the staging folder "DownloadCache" into the read-write root, at start-up and later.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/layout/ResourceComponent.h"
#include "download/tests/layout/LayoutFixture.h"

namespace QVFramework::Download {
namespace {

using test::LayoutFixture;
namespace fs = std::filesystem;

// lstat looks at the link itself rather than at what it points to, and 0 stands for a path that
// cannot be examined. A rename within one file system keeps the inode number while a copy into a
// new file gets another, so the number tells the two apart.
ino_t Inode(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

class PromotionTest : public LayoutFixture {
  protected:
    // Setup with the application root's roots; records when and where `completed` ran.
    void SetupComponent() {
        component.Setup(readWrite, readOnly, readWrite, [this](bool result) {
            results.push_back(result);
            reportThread = std::this_thread::get_id();
        });
        // Taken as soon as Setup returns: 1 means the callback ran inside the call, 0 that the
        // report is deferred and needs frames to arrive.
        resultsInsideSetup = results.size();
    }
    // Returns at once when Setup has already reported, and false when the time bound passes, so
    // callers assert on it before they read the results.
    bool FramesUntilReported() {
        return FramesUntil(component, [&] { return !results.empty(); });
    }
    std::string Staging() const { return readWrite + "/DownloadCache"; }

    ResourceComponent component;
    std::vector<bool> results;
    size_t resultsInsideSetup = 0;
    std::thread::id reportThread;
};

// A staged file with the flag at 0 belongs to a download that has not finished. Moving it would
// mix unfinished content into the installed files, so the file must stay staged and its
// destination must stay absent.
TEST_F(PromotionTest, AStagingFolderWithoutAPromotionUnderWayIsLeftAlone) {
    Stage("ui/a.bundle", "new");
    SetCopyFlag(0);
    SetupComponent();
    EXPECT_EQ(std::vector<bool>{true}, results);
    EXPECT_EQ(1u, resultsInsideSetup) << "ready inside Setup";
    EXPECT_EQ("new", Read(Staging() + "/ui/a.bundle"));
    EXPECT_FALSE(fs::exists(readWrite + "/ui/a.bundle"));
}

TEST_F(PromotionTest, AnUnfinishedPromotionIsFinishedBeforeStartUpGoesOn) {
    Install("ui/a.bundle", "old");
    Stage("ui/a.bundle", "new a");
    Stage("ui/deep/b.bundle", "new b");
    // The inner DownloadCache is an ordinary folder. Cutting every occurrence of the name out of
    // the path would put this file at x/y; cutting the leading staging folder alone puts it at
    // x/DownloadCache/y.
    Stage("x/DownloadCache/y", "nested staging name");
    // What the run staged: its installed list, which the layout reads again once the files are in place.
    WriteInstalledList({{"ui/a.bundle", 5, test::Md5Of("new a")}}, Staging());
    // Read before Setup, because the staged path is gone once the promotion has run.
    const ino_t stagedInode = Inode(Staging() + "/ui/a.bundle");
    SetCopyFlag(1);
    // The application is 1.2.3 as well, so major and minor agree and installed files may be used.
    // Without this the last lookup below would give the read-only path whatever the promotion did.
    SetFirstPackVersion("1.2.3");
    SetupComponent();
    EXPECT_EQ(0u, resultsInsideSetup) << "the files move on the pool first";
    ASSERT_TRUE(FramesUntilReported());

    EXPECT_EQ(std::vector<bool>{true}, results);
    EXPECT_EQ(std::this_thread::get_id(), reportThread) << "reported on the main thread";
    EXPECT_EQ("new a", Read(readWrite + "/ui/a.bundle"));
    EXPECT_EQ(stagedInode, Inode(readWrite + "/ui/a.bundle")) << "renamed, not copied";
    EXPECT_EQ("new b", Read(readWrite + "/ui/deep/b.bundle"));
    EXPECT_EQ("nested staging name", Read(readWrite + "/x/DownloadCache/y"));
    EXPECT_FALSE(fs::exists(Staging()));
    EXPECT_EQ(0, CopyFlag());
    EXPECT_FALSE(component.FirstPackUseReadOnly());
    // The lookup gives the read-write path because the promoted list names the file with 5 bytes,
    // the length of "new a". No installed list existed before the promotion, so a layout that had
    // not read it again would answer with the read-only root.
    EXPECT_EQ(readWrite + "/ui/a.bundle", component.GetAssetPath(readWrite + "/ui/a.bundle"))
        << "the new installed list is in use";
}

// Here the promotion is asked for directly after a finished Setup. There is no file to move, yet
// the nested empty folders must go and the result is still success.
TEST_F(PromotionTest, AnEmptyStagingFolderIsRemoved) {
    SetupComponent();
    fs::create_directories(Staging() + "/empty/folders");
    // Empty means not reported yet, which a plain bool could not tell from a reported failure.
    std::optional<bool> result;
    component.CopyTempDownloadFiles(false, [&](bool ok) { result = ok; });
    ASSERT_TRUE(FramesUntil(component, [&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(fs::exists(Staging()));
    EXPECT_EQ(0, CopyFlag());
}

TEST_F(PromotionTest, AFileThatCannotMoveKeepsTheFolderAndTheFlagAndTheNextPromotionMovesTheRest) {
    Stage("ui/a.bundle", "new a");
    Stage("ui/blocked.bundle", "new blocked");
    Stage("ui/c.bundle", "new c");
    // A file cannot be renamed onto a folder, so this one move fails whatever rights the test runs
    // with. The files a and c show that one failure does not stop the other moves.
    Install("ui/blocked.bundle/inside", "a folder where the file goes");
    SetCopyFlag(1);
    SetupComponent();
    ASSERT_TRUE(FramesUntilReported());
    EXPECT_EQ(std::vector<bool>{false}, results);
    EXPECT_EQ("new a", Read(readWrite + "/ui/a.bundle"));
    EXPECT_EQ("new c", Read(readWrite + "/ui/c.bundle"));
    EXPECT_EQ("new blocked", Read(Staging() + "/ui/blocked.bundle"));
    // The flag stays at 1 so that the next start takes the promotion up again for the file left
    // behind.
    EXPECT_EQ(1, CopyFlag());

    const auto rows = reports->OfType("WDownload");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("info", rows[0].eventType);
    EXPECT_EQ("CopyTempVersionFiles", rows[0].name);
    EXPECT_EQ("Init state copy files failed", rows[0].extra);
    EXPECT_EQ("error", rows[1].eventType);
    EXPECT_EQ("CopyTempDownloadFiles", rows[1].name);
    // Position 0 makes this a check of the prefix. The rest of the text may vary but has to name
    // the file that failed.
    EXPECT_EQ(0u, rows[1].extra.find("Delete previous updating version error ")) << rows[1].extra;
    EXPECT_NE(std::string::npos, rows[1].extra.find("blocked.bundle")) << rows[1].extra;

    // With the obstacle gone, a second call on the same component is enough: it moves the one file
    // left, then removes the folder and clears the flag.
    fs::remove_all(readWrite + "/ui/blocked.bundle");
    std::optional<bool> retried;
    component.CopyTempDownloadFiles(false, [&](bool ok) { retried = ok; });
    ASSERT_TRUE(FramesUntil(component, [&] { return retried.has_value(); }));
    EXPECT_TRUE(*retried);
    EXPECT_EQ("new blocked", Read(readWrite + "/ui/blocked.bundle"));
    EXPECT_FALSE(fs::exists(Staging()));
    EXPECT_EQ(0, CopyFlag());
}

TEST_F(PromotionTest, NoLinkIsFollowedAndEveryFileStaysBelowTheRoot) {
    testsupport::TempFolder outside;
    // A staged link is deleted, not moved; a destination folder that is a link fails its file.
    Stage("ui/a.bundle", "new a");
    // The target is not created, so the link dangles. A plain exists() would follow it and answer
    // false whether or not the link is there, hence the symlink_status checks below.
    ASSERT_EQ(0, ::symlink((outside.Path() / "target").c_str(), (Staging() + "/ui/link.bundle").c_str()));
    Stage("away/b.bundle", "new b");
    // If this link were followed, b.bundle would land in the outside folder. Its move has to fail
    // instead, which makes the whole result false and leaves the file staged.
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), (readWrite + "/away").c_str()));
    SetCopyFlag(1);
    SetupComponent();
    ASSERT_TRUE(FramesUntilReported());
    EXPECT_EQ(std::vector<bool>{false}, results);
    EXPECT_EQ("new a", Read(readWrite + "/ui/a.bundle"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Staging() + "/ui/link.bundle")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(readWrite + "/ui/link.bundle")));
    EXPECT_FALSE(fs::exists(outside.Path() / "b.bundle"));
    EXPECT_EQ("new b", Read(Staging() + "/away/b.bundle"));
}

TEST_F(PromotionTest, AFlagLeftWithoutAStagingFolderIsCleared) {
    // The kill came after the folder was removed and before the flag was cleared: a later download's staging
    // folder must not be taken for that promotion.
    SetCopyFlag(1);
    SetupComponent();
    EXPECT_EQ(std::vector<bool>{true}, results);
    EXPECT_EQ(0, CopyFlag());
    Stage("ui/a.bundle", "an unfinished download");
    // A second component stands for the next start. The preferences are shared by both, so a flag
    // still at 1 would make this Setup promote the file staged just above.
    ResourceComponent next;
    std::vector<bool> nextResults;
    next.Setup(readWrite, readOnly, readWrite, [&](bool ok) { nextResults.push_back(ok); });
    EXPECT_EQ(std::vector<bool>{true}, nextResults);
    EXPECT_FALSE(fs::exists(readWrite + "/ui/a.bundle"));
}

}  // namespace
}  // namespace QVFramework::Download
