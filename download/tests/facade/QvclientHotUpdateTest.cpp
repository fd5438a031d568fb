// qvclient on the sample with a script bundle planted under the read-write root: it is read only when the
// installed list names it with its size and MD5 and the installed first pack applies to the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/lists/LocalVersionListSerializer.h"
#include "download/lists/ReadOnlyVersionListSerializer.h"
#include "frame/tests/script/ScriptBundle.h"
#include "frame/util/QVUtility.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using QVFramework::Download::LocalVersionList;
using QVFramework::Download::LocalVersionListSerializer;
using QVFramework::Download::Resource;

// An entry module for app/init/main whose Launch sets the global PLANTED and logs a line with its
// own prefix. The global is what the check script looks at later; the log line shows that this
// Launch, and not the shipped one, ran.
constexpr const char* kPlantedMain = R"(
local main = {}
function main.Launch()
    PLANTED = true
    QV.QVLog.Log('[planted] Launch')
end
return main
)";

// Runs after Launch in the game environment: which entry module launched.
constexpr const char* kCheck = R"(
QV.QVLog.Log(PLANTED and '[check] planted scripts' or '[check] shipped scripts')
QV.AppMain.Instance:ShutDown()
)";

// MD5Hash reads from a stream, so the bytes are wrapped in one. The same helper makes the expected
// sums here and the sums written into the planted list.
std::string Md5(const std::string& bytes) {
    std::istringstream in(bytes);
    return QVFramework::QVUtility::MD5Hash(in);
}

// Checks the list against the files that stand beside it in the package: each entry's MD5 and size
// are computed again from the bytes on disk, and the paths are collected on the way.
TEST(SampleShippedListTest, ThePackageShipsTheReadOnlyListOfItsContent) {
    const fs::path folder = fs::path(SAMPLE_PACKAGE) / "streaming" / "assetbundles";
    std::ifstream in(folder / "AssetBundle.json", std::ios::binary);
    ASSERT_TRUE(in) << "no shipped list";
    QVFramework::Download::ReadOnlyVersionListSerializer serializer;
    const LocalVersionList list = serializer.Deserialize(in);
    EXPECT_EQ("0.1.0", list.version) << "the package's version";
    std::vector<std::string> paths;
    for (const Resource& entry : list.manifiest) {
        paths.push_back(entry.path);
        // A file that cannot be read counts as empty, so its entry fails the comparisons below and
        // the loop still goes on to the others.
        const std::string bytes = engine::ReadFile(folder / entry.path.String()).value_or("");
        EXPECT_EQ(Md5(bytes), entry.md5) << entry.path;
        EXPECT_EQ(static_cast<int32_t>(bytes.size()), entry.size) << entry.path;
    }
    // The whole vector is compared, order included. A bundle added to the sample package, or a
    // list written in another order, needs a change here.
    EXPECT_EQ((std::vector<std::string>{"assets-artsres-luabytes@1_assets_all.bundle", "configs.bundle",
                                        "customCatalog.bytes", "maps.bundle", "ui.bundle"}),
              paths);
}

// One combination of the three conditions and its expected outcome. rightBytes has an effect only
// when listed is true, because no entry is written otherwise.
struct PlantCase {
    const char* what;
    bool preference;  // the installed first pack's version agrees with the application's 0.1.0
    bool listed;      // the installed list names the bundle
    bool rightBytes;  // with the bundle's own MD5
    bool readsPlanted;
};

class QvclientHotUpdateTest : public testing::TestWithParam<PlantCase> {};

// Plants the bundle, writes the list and the preference as the case asks, then runs the real
// client as a child process and judges by its log which entry module launched.
TEST_P(QvclientHotUpdateTest, APlantedScriptBundleIsReadOnlyWhenTheListPreferenceAndBytesVouchForIt) {
    const PlantCase& c = GetParam();
    testsupport::TempFolder folder;
    const fs::path data = folder.Path() / "data";
    QV::test::ScriptBundle scripts;
    scripts.AddScript("app/init/main", kPlantedMain);
    const fs::path bundle = scripts.PackInto(data / "assetbundles");
    const std::string bytes = engine::ReadFile(bundle).value_or("");
    ASSERT_FALSE(bytes.empty());
    if (c.listed) {
        Resource entry;
        // The path is the bare file name, since the list lies in the same folder as the bundle it
        // names.
        entry.path = bundle.filename().string();
        entry.size = static_cast<int32_t>(bytes.size());
        // The size stays right even in the wrong case, so that the MD5 alone makes the difference.
        entry.md5 = c.rightBytes ? Md5(bytes) : Md5(bytes + "other");
        // The stream ends with this block, which puts the list on disk before the client starts.
        std::ofstream out(data / "assetbundles" / "AssetBundle.json", std::ios::binary);
        LocalVersionListSerializer serializer;
        ASSERT_TRUE(serializer.Serialize(out, LocalVersionList{"0.1.4", {entry}}));
    }
    // The preference carries the same 0.1.4 as the list. It differs from the application's 0.1.0
    // in the last part, yet the last case expects it to apply, so the match is not full equality.
    if (c.preference)
        std::ofstream(data / "prefs.json")
            << R"({"version": 1, "strings": {"WDownloadFirstPackVersion": "0.1.4"}})";
    const fs::path check = folder.Path() / "check.lua";
    std::ofstream(check) << kCheck;

    // The data folder is fresh for each case, so no list or preference of another case can be
    // read.
    testsupport::Child child = testsupport::StartChild(
        QVCLIENT_PATH,
        {"--package", SAMPLE_PACKAGE, "--data", data.string(), "--fast", "--lua", check.string()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    if (c.readsPlanted) {
        EXPECT_TRUE(testsupport::InOrder(child.text, {"[planted] Launch", "[check] planted scripts"}));
    } else {
        EXPECT_TRUE(testsupport::InOrder(child.text, {"[main] Launch", "[check] shipped scripts"}));
        // The order check alone would pass if both modules had run; this rules out any line of the
        // planted one.
        EXPECT_EQ(std::string::npos, child.text.find("[planted]")) << child.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QvclientHotUpdateTest,
                         testing::Values(PlantCase{"planted", false, false, false, false},
                                         PlantCase{"unlisted", true, false, false, false},
                                         PlantCase{"other bytes", true, true, false, false},
                                         PlantCase{"no first pack", false, true, true, false},
                                         PlantCase{"vouched for", true, true, true, true}),
                         [](const testing::TestParamInfo<PlantCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "no first pack" becomes "no_first_pack".
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
