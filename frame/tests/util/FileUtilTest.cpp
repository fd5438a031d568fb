/*
 * Runs the file helpers on a real temporary folder and compares the resulting trees, contents and
 * logged errors. Helpers differ in how they treat missing input: some log an error, some return an
 * empty result and others throw filesystem_error, and the tests fix which does what. Lists are
 * compared in order, so the order in which folders are read is fixed too.
 */
#include "frame/util/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/tests/PngTestReader.h"
#include "tools/testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class FileUtilTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root, fs::perms::all, ignored);  // so that the folder can be removed
        engine::Log::SetConsoleEnabled(true);
    }

    std::string At(const std::string& relative) const { return root + "/" + relative; }
    void Write(const std::string& relative, const std::string& content) const {
        fs::create_directories(fs::path(At(relative)).parent_path());
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before a helper reads it.
        std::ofstream(At(relative), std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(At(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Mkdir(const std::string& relative) const { fs::create_directories(At(relative)); }
    // Paths below root, sorted, folders with a trailing "/".
    std::set<std::string> Tree() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string relative = entry.path().lexically_relative(root).string();
            // is_directory follows links, so a link to a folder has to be ruled out here. It is
            // listed like a file, and the walk does not enter it.
            if (entry.is_directory() && !entry.is_symlink()) relative += "/";
            paths.insert(relative);
        }
        return paths;
    }

    testsupport::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    const std::string root = folder.Path().string();
    engine::LogCapture log;
};

std::vector<std::string> Names(const std::vector<FileEntry>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.Name());
    return names;
}

TEST_F(FileUtilTest, GetFilesWithSuffixMatchesLowerCasedExtensionAsSubstring) {
    Write("a.png", "");
    Write("b.pngx", "");
    Write("c.txt", "");
    Write("Up.PNG", "");
    Write("sub/d.png", "");
    struct Case {
        std::string folder, suffix;
        bool recursive;
        std::vector<std::string> expected;
    };
    // The match is a substring test on the extension, which is why png also finds .pngx. Capitals
    // sort before small letters and put Up.PNG first. A missing folder gives an empty list.
    const Case cases[] = {
        {"", "png", false, {"Up.PNG", "a.png", "b.pngx"}},  // extension lower-cased before matching
        {"", "PNG", false, {}},                             // the suffix is not
        {"", "png", true, {"Up.PNG", "a.png", "b.pngx", "d.png"}},
        {"", ".txt", false, {"c.txt"}},
        {"missing", "png", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.suffix);
        EXPECT_EQ(c.expected, Names(FileUtil::GetFilesWithSuffix(At(c.folder), c.suffix, c.recursive)));
    }
    const std::vector<FileEntry> files = FileUtil::GetFiles(root, false);
    ASSERT_EQ(4u, files.size());
    EXPECT_EQ(At("Up.PNG"), files[0].FullName());
}

TEST_F(FileUtilTest, GetFileContentEndsEveryLineAndLogsMissingFile) {
    // Starts with a UTF-8 byte order mark and mixes \r\n, \r and a last line with no ending. The
    // mark is dropped, each line end becomes \n and the last line gains one.
    Write("three.txt", "\xEF\xBB\xBFone\r\ntwo\rthree");
    EXPECT_EQ("one\ntwo\nthree\n", FileUtil::GetFileContent(At("three.txt")));
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), FileUtil::FnReadFile(At("three.txt")));

    EXPECT_EQ("", FileUtil::GetFileContent(At("none.txt")));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[GetFileContent] file is not exist: " + At("none.txt")));
    EXPECT_THROW(FileUtil::FnReadFile(At("none.txt")), fs::filesystem_error);
}

TEST_F(FileUtilTest, WritesReadsAndAppends) {
    // Each call appends its text and a line end, and the first one creates the file.
    FileUtil::FnWriteOrCreateFile(At("log.txt"), "first");
    FileUtil::FnWriteOrCreateFile(At("log.txt"), "second");
    EXPECT_EQ("first\nsecond\n", Read("log.txt"));

    EXPECT_FALSE(FileUtil::ReadFile(At("none.bin")).has_value());
    // SafeWriteFile makes missing parent folders. WriteFile replaces the content but throws when
    // the folder is absent.
    FileUtil::SafeWriteFile(At("deep/er/file.bin"), std::string("\0\x01", 2));
    EXPECT_EQ(std::string("\0\x01", 2), FileUtil::ReadFile(At("deep/er/file.bin")).value());
    FileUtil::WriteFile(At("deep/er/file.bin"), "new");
    EXPECT_EQ("new", Read("deep/er/file.bin"));
    EXPECT_THROW(FileUtil::WriteFile(At("nofolder/file.bin"), "x"), fs::filesystem_error);

    // The answer tells whether the path was there before the call: false the first time, although
    // the folder exists afterwards.
    EXPECT_FALSE(FileUtil::EnsurePathExists(At("made")));
    EXPECT_TRUE(FileUtil::IsPathExists(At("made")));
    EXPECT_TRUE(FileUtil::EnsurePathExists(At("made")));
}

TEST_F(FileUtilTest, DeleteAndRenameLeaveFoldersAndExistingTargetsAlone) {
    Write("a.txt", "a");
    Write("b.txt", "b");
    Mkdir("folder");
    // Deleting a missing file passes quietly, while deleting a folder or renaming onto an existing
    // file throws and changes nothing.
    FileUtil::DeleteFile(At("missing.txt"));
    EXPECT_THROW(FileUtil::DeleteFile(At("folder")), fs::filesystem_error);
    EXPECT_THROW(FileUtil::RenameFile(At("a.txt"), At("b.txt")), fs::filesystem_error);
    EXPECT_EQ("b", Read("b.txt"));
    FileUtil::RenameFile(At("a.txt"), At("c.txt"));
    FileUtil::DeleteFile(At("b.txt"));
    EXPECT_EQ((std::set<std::string>{"c.txt", "folder/"}), Tree());
}

TEST_F(FileUtilTest, CopyFileReplacesAndLogsFailure) {
    Write("src.txt", "new");
    Write("out/dst.txt", "old");
    FileUtil::CopyFile(At("src.txt"), At("out/dst.txt"));
    FileUtil::CopyFile(At("src.txt"), At("made/here/dst.txt"));
    EXPECT_EQ("new", Read("out/dst.txt"));
    EXPECT_EQ("new", Read("made/here/dst.txt"));
    EXPECT_EQ(0u, log.Count(engine::LogType::Error));

    // A failed copy does not throw, and the tree below shows that it leaves no out/x.txt behind.
    FileUtil::CopyFile(At("none.txt"), At("out/x.txt"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[FileUtil:CopyFile] 无法复制文件：" + At("none.txt") +
                                                         " 到 " + At("out/x.txt")));
    EXPECT_EQ(
        (std::set<std::string>{"src.txt", "out/", "out/dst.txt", "made/", "made/here/", "made/here/dst.txt"}),
        Tree());
}

TEST_F(FileUtilTest, CopySubFilesSkipsManifestsAndStopsAtAFolder) {
    FileUtil::CopySubFiles(At("none"), At("t1/"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[FileUtil:CopyDir] 无法复制文件夹：" + At("none") + " 到 " + At("t1/")));
    EXPECT_TRUE(fs::is_directory(At("t1")));
    log.Clear();

    // Entries are handled in name order: a is copied, b is skipped because the manifest extension
    // matches in either case, and c is a folder and ends the copy before d.
    Write("src/a.txt", "a");
    Write("src/b.MANIFEST", "m");
    Write("src/c/inner.txt", "i");
    Write("src/d.txt", "d");
    FileUtil::CopySubFiles(At("src"), At("t2/"));
    EXPECT_EQ("a", Read("t2/a.txt"));
    EXPECT_FALSE(fs::exists(At("t2/b.MANIFEST")));
    EXPECT_FALSE(fs::exists(At("t2/d.txt")));  // listed after the folder that stopped the copy
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[FileUtil:CopyDir] 无法复制文件夹：" + At("src") + " 到 " + At("t2/")));
}

TEST_F(FileUtilTest, CopyFolderCopiesTheTreeButNotIntoItself) {
    Write("src/a.txt", "a");
    Write("src/x.manifest", "m");
    Write("src/sub/b.txt", "b");
    FileUtil::CopyFolder(At("src"), At("dst"));
    EXPECT_EQ("a", Read("dst/src/a.txt"));
    EXPECT_EQ("b", Read("dst/src/sub/b.txt"));
    EXPECT_FALSE(fs::exists(At("dst/src/x.manifest")));
    EXPECT_EQ(0u, log.Count(engine::LogType::Error));

    const std::set<std::string> before = Tree();
    // A copy into its own subfolder could go on finding its own output, so it is refused with an
    // error and nothing is created.
    FileUtil::CopyFolder(At("src"), At("src/sub"));
    EXPECT_EQ(before, Tree());
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[FileUtil:CopyDir] 无法复制文件夹：" + At("src") + " 到 " + At("src/sub")));
}

TEST_F(FileUtilTest, MoveOrCopyDirectoryReplacesOnlyTheLeadingSource) {
    // A folder below the source repeats the source's own path: only the leading copy is the source.
    const std::string echo = fs::path(At("d")).relative_path().string();
    // With /t/d as the source, echo is t/d and the file is /t/d/t/d/f.txt. Replacing each match
    // would send it to /t/e/t/e/f.txt; replacing the leading one gives /t/e/t/d/f.txt.
    Write("d/" + echo + "/f.txt", "f");
    Write("d/top.txt", "new");
    Write("e/top.txt", "old");
    // The slash and space at the end of the source do not affect the result. With false as the
    // last argument the files are copied and d stays; the call with true below removes it.
    FileUtil::MoveOrCopyDirectory(At("d") + "/ ", At("e") + "/", false);
    EXPECT_EQ("f", Read("e/" + echo + "/f.txt"));
    EXPECT_EQ("new", Read("e/top.txt"));
    EXPECT_TRUE(fs::exists(At("d/top.txt")));

    FileUtil::MoveOrCopyDirectory(At("d"), At("m"), true);
    EXPECT_EQ("f", Read("m/" + echo + "/f.txt"));
    EXPECT_FALSE(fs::exists(At("d")));
}

TEST_F(FileUtilTest, MoveOrCopyDirectoryRefusesTargetsThatWouldLoseFiles) {
    Write("d/a.txt", "a");
    const std::set<std::string> before = Tree();
    // A target inside the source would be caught up in its own move, and one equal to the source
    // would overwrite itself. The added slash checks that the same folder is recognised in another
    // spelling.
    EXPECT_THROW(FileUtil::MoveOrCopyDirectory(At("d"), At("d/inner"), true), fs::filesystem_error);
    EXPECT_THROW(FileUtil::MoveOrCopyDirectory(At("d"), At("d") + "/", false), fs::filesystem_error);
    EXPECT_EQ(before, Tree());
}

TEST_F(FileUtilTest, KillEmptyFolderRemovesEmptiedBranchesOnly) {
    // Folders that hold only .meta or .DS_Store files count as empty, and the nested chain goes as
    // a whole. In two, other.txt keeps the folder and with it x.meta. The link is not entered, so
    // outside/empty survives.
    Mkdir("tree/empty");
    Write("tree/meta/x.meta", "");
    Write("tree/mac/.DS_Store", "");
    Mkdir("tree/nested/inner/innermost");
    Write("tree/kept/file.txt", "");
    Write("tree/two/x.meta", "");
    Write("tree/two/other.txt", "");
    Mkdir("outside/empty");
    fs::create_directory_symlink(At("outside"), At("tree/link"));
    FileUtil::KillEmptyFolder(At("tree"));
    EXPECT_EQ(
        (std::set<std::string>{"tree/", "tree/kept/", "tree/kept/file.txt", "tree/two/", "tree/two/x.meta",
                               "tree/two/other.txt", "tree/link", "outside/", "outside/empty/"}),
        Tree());
}

TEST_F(FileUtilTest, FolderWalksFollowTheirFilters) {
    // a has subfolders and so is not an end folder itself; b has none and is one, although it sits
    // on the first level.
    Mkdir("a/a1");
    Mkdir("a/a2");
    Mkdir("a/.deep");
    Mkdir(".h/h1");
    Mkdir("b");
    struct Case {
        bool hidden;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {At("a/a1"), At("a/a2"), At("b")}},
        {true, {At(".h/h1"), At("a/a1"), At("a/a2"), At("b")}},  // only the first level lets hidden ones in
    };
    for (const Case& c : cases) {
        std::vector<std::string> ends;
        FileUtil::GetEndFolders(root, ends, false, c.hidden);
        EXPECT_EQ(c.expected, ends) << "hidden " << c.hidden;
    }

    std::vector<std::string> depthOne;
    // Depth 0 is the first level below root, so depth 1 gives the children of .h and a, hidden
    // ones included; b has none to add.
    FileUtil::GetFoldersByDepth(root, depthOne, 1, 0);
    EXPECT_EQ((std::vector<std::string>{At(".h/h1"), At("a/.deep"), At("a/a1"), At("a/a2")}), depthOne);

    std::string found;
    EXPECT_TRUE(FileUtil::FindChildFolder(root, "a2", found));
    EXPECT_EQ(At("a/a2"), found);
    EXPECT_TRUE(FileUtil::FindChildFolder(root, "h1", found));  // found below a hidden folder
    EXPECT_EQ(At(".h/h1"), found);
    EXPECT_FALSE(FileUtil::FindChildFolder(root, "zz", found));
}

TEST_F(FileUtilTest, EachDirectoryFilesGivesFullAndRelativePaths) {
    Write("a/b.txt", "");
    Write("c.txt", "");
    // Both spellings of the folder must give the same pairs, with no doubled slash. A folder's own
    // files are reported before those of its subfolders, so c.txt comes before a/b.txt.
    for (const std::string& dir : {root, root + "/"}) {
        std::vector<std::pair<std::string, std::string>> seen;
        FileUtil::EachDirectoryFiles(dir, [&](const std::string& full, const std::string& relative) {
            seen.emplace_back(full, relative);
        });
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{At("c.txt"), "c.txt"},
                                                                    {At("a/b.txt"), "a/b.txt"}}),
                  seen)
            << dir;
    }
}

TEST_F(FileUtilTest, AddFileNamesToListSkipsLinkedFolders) {
    Write("f1.txt", "");
    Write("sub/f2.txt", "");
    Write("sub/f3.bin", "");
    // Following this link would list the files of sub a second time under zlink.
    fs::create_directory_symlink(At("sub"), At("zlink"));
    std::vector<std::string> all;
    FileUtil::AddFileNamesToList(root, all);
    EXPECT_EQ((std::vector<std::string>{At("f1.txt"), At("sub/f2.txt"), At("sub/f3.bin")}), all);

    std::vector<std::string> matching;
    // The question mark stands for one character and the star for a run of them, so f2.txt matches
    // and f3.bin does not.
    FileUtil::AddFileNamesToList(At("sub"), matching, "f?.t*");
    EXPECT_EQ((std::vector<std::string>{At("sub/f2.txt")}), matching);
    EXPECT_THROW(FileUtil::AddFileNamesToList(At("none"), matching, "*"), fs::filesystem_error);
}

TEST_F(FileUtilTest, FindStrMatchesInFolderTextsListsEveryMatchPerFile) {
    Write("a.lua", "require('x') require('yy')");
    Write("b.lua", "nothing here");
    Write("c.txt", "require('z')");
    // The filter keeps c.txt out of the result, while b.lua passes it and gets an entry with an
    // empty list.
    const auto found = FileUtil::FindStrMatchesInFolderTexts(
        root, "require\\('[a-z]+'\\)", [](const std::string& path) { return path.ends_with(".lua"); });
    EXPECT_EQ((std::map<std::string, std::vector<std::string>>{
                  {At("a.lua"), {"require('x')", "require('yy')"}}, {At("b.lua"), {}}}),
              found);
}

TEST_F(FileUtilTest, HasWriteAccessToFolder) {
    EXPECT_TRUE(FileUtil::HasWriteAccessToFolder(root));
    EXPECT_TRUE(fs::is_empty(root));  // the probe file is gone
    EXPECT_FALSE(FileUtil::HasWriteAccessToFolder(At("missing")));

    Mkdir("locked");
    // An ordinary user in the child process needs execute permission on root to reach locked at
    // all; without it the answer would be false for the wrong reason.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(At("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                      fs::perms::others_exec);
    if (::geteuid() != 0) {
        EXPECT_FALSE(FileUtil::HasWriteAccessToFolder(At("locked")));
        return;
    }
    // Permissions do not bind the superuser: ask as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer do so. _exit
        // ends the child without running the parent's test cleanup. Its code is 2 if the switch
        // failed, 1 if write access was reported and 0 for the expected refusal.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(!dropped ? 2 : FileUtil::HasWriteAccessToFolder(At("locked")) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(FileUtilTest, SafeWriteImageWritesTheSpriteRectangleAsPng) {
    auto texture = std::make_shared<engine::Texture>(4, 3);
    // Red holds the column and green the row, so each decoded pixel names the place it came from.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            texture->SetPixel(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
    const engine::Sprite sprite("icon", texture, engine::Rect{1, 1, 2, 2});
    FileUtil::SafeWriteImage(At("shots"), "icon.png", sprite);

    const std::optional<engine::testing::PngImage> image = engine::testing::DecodePng(Read("shots/icon.png"));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(2, image->width);
    ASSERT_EQ(2, image->height);
    // Top row first: texture rows 2 then 1, columns 1 and 2.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 7, 255, 2, 2, 7, 255, 1, 1, 7, 255, 2, 1, 7, 255}), image->rgba);

    // The rectangle asks for columns 3 and 4, but the last one is 3. The call throws without
    // leaving a file behind.
    const engine::Sprite outside("bad", texture, engine::Rect{3, 0, 2, 1});
    EXPECT_THROW(FileUtil::SafeWriteImage(At("shots"), "bad.png", outside), std::out_of_range);
    EXPECT_FALSE(fs::exists(At("shots/bad.png")));
}

TEST_F(FileUtilTest, FullPathToAssetsPathStripsTheProjectFolder) {
    // The configured folder is proj/Assets and its parent is the part removed, so the result
    // starts with Assets. A path outside the project comes back unchanged.
    ASSERT_TRUE(engine::Application::Configure(At("proj/Assets"), At("data"), {}));
    EXPECT_EQ("Assets/tex/a.png", FileUtil::FullPathToAssetsPath(At("proj/Assets/tex/a.png")));
    EXPECT_EQ(At("other/a.png"), FileUtil::FullPathToAssetsPath(At("other/a.png")));
}

}  // namespace
