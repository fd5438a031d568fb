/*
 * Exercises opening a package folder and feeding its settings into the process-wide application
 * state. The tests build a throwaway folder, open it with Package::Open, and check either the
 * parsed settings or the text of the error. The Application tests pass those settings on to
 * Configure and read the values back through static getters. That static state carries over from
 * one test to the next, so these tests restore what they change or measure relative to what they
 * found.
 */
#include "engine/content/Application.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// The value of "firstScene" has to match the scene file that WriteGoodPackage writes: "launch"
// stands for scenes/launch.scene.json. Without that file Open refuses the package.
constexpr const char* kPackageJson = R"({
  "identifier": "com.example.client", "version": "1.4.2", "firstScene": "launch", "targetFrameRate": 30,
  "settings": {"channel": "dev", "flags": [1, 2]}
})";

// Writes the smallest tree that these tests expect Open to accept. The failure tests start from it
// and spoil one thing, so the error they see can only come from that one change.
void WriteGoodPackage(const testsupport::TempFolder& folder) {
    folder.Write("package.json", kPackageJson);
    folder.Write("resources/game_configs.asset.json", "{}");
    folder.Write("scenes/launch.scene.json", R"({"name": "launch", "nodes": []})");
    folder.Write("streaming/assetbundles/catalog.bin", "x");
}

TEST(PackageTest, OpenReadsTheSettings) {
    testsupport::TempFolder folder;
    WriteGoodPackage(folder);
    std::string error;
    const auto package = Package::Open(folder.Path(), &error);
    ASSERT_TRUE(package) << error;
    EXPECT_EQ("com.example.client", package->Settings().identifier);
    EXPECT_EQ("1.4.2", package->Settings().version);
    EXPECT_EQ("launch", package->Settings().firstScene);
    EXPECT_EQ(30, package->Settings().targetFrameRate);
    // Json() gives the "settings" object back in compact form: the spaces after the colons and
    // commas in kPackageJson are gone, so this compares exact text and not just equal values.
    EXPECT_EQ(R"({"channel":"dev","flags":[1,2]})", package->Settings().Json());
}

TEST(PackageTest, OpenListsEverythingMissing) {
    testsupport::TempFolder folder;
    // Three faults sit in one manifest: no identifier, a scene name that climbs out of its folder,
    // and a frame rate given as text. Together with the two absent folders they must all appear in
    // a single error, so Open may not stop at the first.
    folder.Write("package.json", R"({"version": "1", "firstScene": "../x", "targetFrameRate": "fast"})");
    // Any file in scenes/ makes the folder exist, which leaves only resources/ and streaming/ to
    // be reported as missing.
    folder.Write("scenes/readme.txt", "");
    std::string error;
    EXPECT_FALSE(Package::Open(folder.Path(), &error));
    for (const char* problem : {"no text \"identifier\"", "\"firstScene\" is not a valid scene name",
                                "\"targetFrameRate\" is not an integer", "missing folder \"resources/\"",
                                "missing folder \"streaming/\""})
        EXPECT_NE(std::string::npos, error.find(problem)) << problem << " in " << error;
    EXPECT_EQ(std::string::npos, error.find("scenes/\"")) << error;

    testsupport::TempFolder empty;
    EXPECT_FALSE(Package::Open(empty.Path(), &error));
    EXPECT_NE(std::string::npos, error.find("missing \"package.json\"")) << error;
    EXPECT_FALSE(Package::Open(empty.Path() / "none", &error));

    // The folder that was empty becomes a good package and then loses only its first scene. The
    // scenes/ folder itself stays, so the error has to name the file and not the folder.
    WriteGoodPackage(empty);
    std::filesystem::remove(empty.Path() / "scenes/launch.scene.json");
    EXPECT_FALSE(Package::Open(empty.Path(), &error));
    EXPECT_NE(std::string::npos, error.find("missing first scene \"scenes/launch.scene.json\"")) << error;
}

// What stands where a package file should be but cannot be read as one is refused at once, naming it.
TEST(PackageTest, OpenRefusesFilesItCannotReadWithoutWaiting) {
    struct Case {
        const char* what;
        const char* path;
        const char* said;
    };
    const Case cases[] = {
        {"a FIFO for package.json", "package.json", "\"package.json\" is not a regular file"},
        {"a FIFO for the first scene", "scenes/launch.scene.json",
         "the first scene \"scenes/launch.scene.json\" is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        WriteGoodPackage(folder);
        // The regular file has to go first, because mkfifo fails when the path already exists.
        std::filesystem::remove(folder.Path() / c.path);
        ASSERT_EQ(0, ::mkfifo((folder.Path() / c.path).c_str(), 0600));
        std::string error;
        EXPECT_FALSE(Package::Open(folder.Path(), &error));  // a read would wait for a writer forever
        EXPECT_NE(std::string::npos, error.find(c.said)) << error;
    }
}

// Settings nested far deeper than any reader goes: refused as a parse error, never copied or walked.
TEST(PackageTest, OpenRefusesDeeplyNestedSettings) {
    testsupport::TempFolder folder;
    WriteGoodPackage(folder);
    // The brackets are balanced and the other fields are valid, so the depth alone can cause the
    // refusal: 200000 levels against a limit of 512.
    const int depth = 200000;
    folder.Write("package.json",
                 R"({"identifier": "i", "version": "1", "firstScene": "launch", "settings": {"deep": )" +
                     std::string(depth, '[') + std::string(depth, ']') + "}}");
    std::string error;
    EXPECT_FALSE(Package::Open(folder.Path(), &error));
    EXPECT_NE(std::string::npos, error.find("package.json: JSON parse error at offset")) << error;
    EXPECT_NE(std::string::npos, error.find("Nested deeper than 512 levels.")) << error;
}

TEST(ApplicationTest, ConfigureSetsTheFacts) {
    testsupport::TempFolder folder;
    WriteGoodPackage(folder);
    // A null error pointer is allowed for callers that don't need the reason.
    const auto package = Package::Open(folder.Path(), nullptr);
    ASSERT_TRUE(package);
    // Raises the quit flag beforehand, so that the later check for false shows that Configure
    // clears it and not merely that it was never set.
    Application::RequestQuit();
    ASSERT_TRUE(
        Application::Configure(folder.Path().string() + "/", folder.Path() / "data/", package->Settings()));

    // Both folders were passed with a trailing slash, and both paths come back without it.
    // StreamingAssetsPath can then add "/streaming" without doubling the separator.
    EXPECT_EQ(folder.Path().string(), Application::DataPath());
    EXPECT_EQ(folder.Path().string() + "/streaming", Application::StreamingAssetsPath());
    EXPECT_EQ((folder.Path() / "data").string(), Application::PersistentDataPath());
    // Nothing in the test made this folder; Configure creates it.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "data"));
    EXPECT_EQ(13, Application::Platform());
    Application::SetPlatform(Application::kIPhonePlayer);  // a test plays the iOS player
    EXPECT_EQ(8, Application::Platform());
    // Configure isn't called again here, so the platform is put back by hand before later tests in
    // the same process can read it.
    Application::SetPlatform(Application::kLinuxPlayer);
    EXPECT_EQ("1.4.2", Application::Version());
    EXPECT_EQ("com.example.client", Application::Identifier());
    EXPECT_EQ(30, Application::TargetFrameRate());
    EXPECT_FALSE(Application::QuitRequested());

    Application::SetSleepTimeout(Application::kNeverSleep);
    EXPECT_EQ(-1, Application::SleepTimeout());
    Application::RequestQuit();
    EXPECT_TRUE(Application::QuitRequested());
}

TEST(ApplicationTest, TheCommandLineOutlivesConfigure) {
    // Holds only while no earlier test in the process has left a command line behind. That is why
    // this test ends by setting an empty one.
    EXPECT_EQ("", Application::CommandLine());
    Application::SetCommandLine({"qvclient", "id=A7", "port=40123"});
    testsupport::TempFolder folder;
    WriteGoodPackage(folder);
    const auto package = Package::Open(folder.Path(), nullptr);
    ASSERT_TRUE(package);
    ASSERT_TRUE(Application::Configure(folder.Path(), folder.Path() / "data", package->Settings()));
    EXPECT_EQ((std::vector<std::string>{"qvclient", "id=A7", "port=40123"}), Application::CommandLineArgs());
    // The arguments are joined with single spaces, the program name included.
    EXPECT_EQ("qvclient id=A7 port=40123", Application::CommandLine());
    Application::SetCommandLine({});
    EXPECT_EQ("", Application::CommandLine());
}

TEST(ApplicationTest, OpenedAddressesAreKeptInOrderAcrossConfigure) {
    // The list of opened addresses is shared by the whole process, so the test counts from its
    // current size. If 3 were there before, the size must be 5 afterwards and the comparison
    // starts at index 3.
    const size_t before = Application::OpenedURLs().size();
    Application::OpenURL("https://store.test/game");
    testsupport::TempFolder folder;
    WriteGoodPackage(folder);
    const auto package = Package::Open(folder.Path(), nullptr);
    ASSERT_TRUE(package);
    ASSERT_TRUE(Application::Configure(folder.Path(), folder.Path() / "data", package->Settings()));
    // An empty address is recorded like any other, and it lands after the one opened before
    // Configure.
    Application::OpenURL("");
    const std::vector<std::string> opened = Application::OpenedURLs();
    ASSERT_EQ(before + 2, opened.size());
    EXPECT_EQ((std::vector<std::string>{"https://store.test/game", ""}),
              std::vector<std::string>(opened.begin() + static_cast<long>(before), opened.end()));
}

}  // namespace
}  // namespace engine
