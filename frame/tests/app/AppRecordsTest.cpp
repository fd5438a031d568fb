// The small records and components around the application root.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Dropdown.h"
#include "frame/app/Launcher.h"
#include "frame/app/SelectServer.h"
#include "frame/app/VersionConfig.h"
#include "frame/base/GameConst.h"
#include "frame/tests/FreshProcess.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

TEST(GameConstTest, PlatformNamesFollowTheEnginesPlatformNumbers) {
    // Two numbers each map to macos and to windows. Gaps such as 3, numbers such as 13 and
    // negative ones must fall back to the default name.
    const std::pair<int, const char*> cases[] = {
        {0, "macos"},    {1, "macos"},    {2, "windows"}, {7, "windows"},  {8, "ios"},
        {11, "android"}, {13, "default"}, {3, "default"}, {-1, "default"},
    };
    for (const auto& [platform, name] : cases) {
        SCOPED_TRACE(platform);
        EXPECT_EQ(name, GameConst::GetRuntimePlatformName(platform));
    }
    // Without an argument the platform of the running player is used, so this result depends on
    // where the test runs.
    EXPECT_EQ("default", GameConst::GetRuntimePlatformName()) << "the Linux player";
}

TEST(GameConstTest, LoadPathsAreTheApplicationFoldersUntilReplaced) {
    // A replacement lasts for the process.
    test::InFreshProcess([] {
        testsupport::TempFolder package, data;
        // The paths below are derived from these folders, so the configuration has to come first.
        ASSERT_TRUE(engine::Application::Configure(package.Path(), data.Path(), {}));
        EXPECT_EQ(engine::Application::PersistentDataPath(), GameConst::persistenceLoadPath());
        EXPECT_EQ(engine::Application::StreamingAssetsPath(), GameConst::streamingtLoadPath());
        EXPECT_EQ(engine::Application::DataPath() + "/lua", GameConst::PATH_LUA_TEXT());
        // The replacement is returned exactly as given; the folder need not exist.
        GameConst::SetPersistenceLoadPath("/elsewhere");
        EXPECT_EQ("/elsewhere", GameConst::persistenceLoadPath());
    });
}

struct ServerCase {
    const char* what;
    // Zero means that SetInt is skipped, so the key is really missing. It cannot be used here to
    // test a stored zero.
    int stored;  // 0: no preference
    int dropdownIndex;
    int expectedIndex;
    int expectedId;
};
// Waking turns an id into an index, then stores the id of whatever is selected. Id 23 selects
// index 4; with nothing stored, index 2 stays and its id 6 is written; the unknown 999 is replaced
// by 2, the id at index 1. The last entry has the id -1, so -1 is a real id and must not be taken
// for "not found".
const ServerCase kServerCases[] = {
    {"stored id selects its entry", 23, 0, 4, 23},
    {"no stored id keeps the drop-down's index", 0, 2, 2, 6},
    {"an unknown id keeps the drop-down's index", 999, 1, 1, 2},
    {"the last entry", -1, 0, 8, -1},
};

TEST(SelectServerTest, WakingSelectsTheStoredServerAndStoresTheSelectedId) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    for (const ServerCase& c : kServerCases) {
        SCOPED_TRACE(c.what);
        // The cases share one process and each leaves an id behind, so the preferences are emptied
        // before every case.
        engine::Prefs::DeleteAll();
        if (c.stored != 0) engine::Prefs::SetInt("serverid", c.stored);
        engine::Node* node = engine::Node::Create("servers");
        // Kept inactive while it is assembled. The picker reads the drop-down when it wakes, so
        // the options and the index must be set before that.
        node->SetActive(false);
        auto* dropdown = node->AddComponent<engine::Dropdown>();
        // Nine options match the server list, whose valid indices are 0 to 8.
        dropdown->options.assign(9, "server");
        dropdown->value = c.dropdownIndex;
        node->AddComponent<NR::SelectServer>();
        node->SetActive(true);  // wakes
        EXPECT_EQ(c.expectedIndex, dropdown->value);
        EXPECT_EQ(c.expectedId, engine::Prefs::GetInt("serverid"));
    }
    engine::Log::SetConsoleEnabled(true);
}

TEST(SelectServerTest, SwitchServerIgnoresAnIndexOutsideTheList) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    engine::Prefs::DeleteAll();
    // This node is active, so the picker wakes as it is added. Finding no drop-down, it must store
    // nothing, which the next check confirms.
    auto* picker =
        engine::Node::Create("servers")->AddComponent<NR::SelectServer>();  // no drop-down: nothing
    EXPECT_FALSE(engine::Prefs::HasKey("serverid"));
    // 9 is the first index past the end and -1 the one before the start; both calls must leave the
    // preference unset.
    picker->SwitchServer(9);
    picker->SwitchServer(-1);
    EXPECT_FALSE(engine::Prefs::HasKey("serverid"));
    // A valid index stores the id of that entry, not the index itself: 3 gives 51.
    picker->SwitchServer(3);
    EXPECT_EQ(51, engine::Prefs::GetInt("serverid"));
    engine::Log::SetConsoleEnabled(true);
}

struct PassCase {
    const char* settings;
    bool accepted;
    const char* stored;  // the pass string afterwards
};
// A missing setting is accepted and leaves the old value. The string with the tab is also 40
// characters long, so it is refused for the character and not for its length. The number 40 is
// refused because it is not a string.
const PassCase kPassCases[] = {
    {R"({"launcher.encryptPwd": "0123456789abcdefghijklmnopqrstuvwxyzABCD"})", true,
     "0123456789abcdefghijklmnopqrstuvwxyzABCD"},
    {R"({})", true, "before"},
    {R"({"launcher.encryptPwd": "short"})", false, "before"},
    {R"({"launcher.encryptPwd": "0123456789abcdefghijklmnopqrstuvwxyz\tABC"})", false, "before"},
    {R"({"launcher.encryptPwd": 40})", false, "before"},
};

TEST(LauncherTest, ThePassStringComesFromThePackageSettingsAndIsNeverEchoed) {
    for (const PassCase& c : kPassCases) {
        SCOPED_TRACE(c.settings);
        // A known value set beforehand shows whether Load replaced the pass string or left it
        // untouched.
        LauncherSettings::Set({"before"});
        std::string error;
        const auto settings = engine::PackageSettings::FromJson(c.settings, &error);
        // Every row is valid JSON, so a refusal below comes from Load and not from the parser.
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(c.accepted, LauncherSettings::Load(*settings, &error));
        EXPECT_EQ(c.stored, Launcher::EncryptPwd());
        if (!c.accepted) {
            EXPECT_NE(std::string::npos, error.find("launcher.encryptPwd")) << error;
            // Of the refused values only the one with the tab contains these digits, so that row
            // is the one this check bites on.
            EXPECT_EQ(std::string::npos, error.find("0123456789")) << "no part of the value in the error";
        }
    }
    // The pass string is shared by the whole process, and this test runs outside a fresh one.
    LauncherSettings::Clear();
}

TEST(VersionConfigTest, ToJsonUsesTheFieldNames) {
    VersionConfig config;
    config.version = "1.2.3";
    config.abConfigMd5 = "abc";
    // An exact text comparison, so the order of the fields and the absence of spaces are fixed as
    // well.
    EXPECT_EQ(R"({"version":"1.2.3","abConfigMd5":"abc"})", config.ToJson());
}

}  // namespace
}  // namespace QV
