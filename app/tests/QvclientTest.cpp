// Runs the built qvclient binary as a user would, on the built sample package.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/tests/script/ScriptBundle.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Child;
using testsupport::InOrder;

Child Start(const std::vector<std::string>& args) {
    return testsupport::StartChild(QVCLIENT_PATH, args);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// For a --lua file: the sample runs on after its road (which ends at once here, with no gateway to answer)
// until the frame limit or a signal ends the client.
constexpr const char* kStayAfterRoad = "require('app/init/main').stayAfterRoad = true\n";

class QvclientTest : public testing::Test {
  protected:
    // A script file beside the data folder.
    fs::path Script(const std::string& name, const std::string& text) {
        fs::create_directories(data);
        const fs::path file = data / name;
        std::ofstream(file) << text;
        return file;
    }
    // A --lua file that keeps the sample running after its road.
    std::string StayAfterRoad() { return Script("stay.lua", kStayAfterRoad).string(); }
    // The sample package with its scripts replaced by one entry module, "app/init/main".
    fs::path PackageWithMain(const std::string& name, const std::string& mainModule) {
        const fs::path package = folder.Path() / name;
        fs::copy(SAMPLE_PACKAGE, package, fs::copy_options::recursive);
        QV::test::ScriptBundle scripts;
        scripts.AddScript("app/init/main", mainModule);
        scripts.PackInto(package / "streaming" / "assetbundles");
        return package;
    }
    testsupport::TempFolder folder;
    const fs::path data = folder.Path() / "data";  // made by qvclient, or by Script()
};

// Launches and then only runs frames, until a signal comes.
constexpr const char* kIdleMain =
    "local main = {}\nfunction main.Launch() QV.QVLog.Log('[idle] launched') end\nreturn main\n";

TEST_F(QvclientTest, FrameLimitedRunShowsTheStartUpInOrderAndEndsWithTheQuitMoment) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "30", "--fast",
                         "--lua", StayAfterRoad()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(
        child.text,
        {"[main] Launch", "[main] facade initialised", "[main] functions registered",
         "[main] start-up page shown", "[main] frame 10", "[main] frame 20", "[AppMain] OnApplicationQuit",
         "[main] OnApplicationQuit after", "HotUpdate Manager release", "stopped after 30 frames"}));
    EXPECT_EQ(1u, Count(child.text, "[main] Launch")) << child.text;
    EXPECT_TRUE(fs::exists(data)) << "the data folder is created";
}

// No gateway here: the road ends when its first step fails, however many frames that took, and the scripts
// quit on the frame they say.
TEST_F(QvclientTest, TheScriptsQuitOnTheirOwn) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--fast"});
    EXPECT_EQ(0, child.Wait()) << child.text;
    const std::string quitting = "[main] quitting after ";
    const size_t at = child.text.find(quitting);
    ASSERT_NE(std::string::npos, at) << child.text;
    const size_t from = at + quitting.size();
    const std::string frames = child.text.substr(from, child.text.find(' ', from) - from);
    EXPECT_TRUE(InOrder(
        child.text,
        {"[main] road step netdemo", "[main] quitting after " + frames + " frames", "[AppMain] ShutDown",
         "[AppMain] OnApplicationQuit", "[main] OnApplicationQuit after " + frames + " frames"}))
        << child.text;
}

TEST_F(QvclientTest, SigtermAndSighupRunTheQuitMomentAndExitZero) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--lua", StayAfterRoad()});
        ASSERT_TRUE(child.ReadUntil("[main] frame 10", std::chrono::seconds(60))) << child.text;
        kill(child.pid, signal);
        EXPECT_EQ(0, child.Wait()) << child.text;
        EXPECT_NE(std::string::npos, child.text.find("[AppMain] OnApplicationQuit")) << child.text;
    }
}

// Whoever read the client's output went away: its writes fail, and the run still ends through the quit step.
TEST_F(QvclientTest, ClosedOutputDoesNotEndTheClientBeforeItsQuitStep) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "60", "--fast",
                         "--lua", StayAfterRoad()});
    ASSERT_TRUE(child.ReadUntil("[main] Launch", std::chrono::seconds(60))) << child.text;
    close(child.out);  // the frame lines and the quit moment's lines still to come meet a closed pipe
    child.out = -1;
    EXPECT_EQ(0, child.Wait()) << "a signal ended it: " << child.text;
    EXPECT_TRUE(fs::exists(data / "prefs.json"));
    EXPECT_FALSE(fs::exists(data / "QVLog.db-journal"));
}

// A second client would replace the first one's log store and preferences under it. The lock goes with the
// first client, also when it is killed.
TEST_F(QvclientTest, SecondClientOnTheDataFolderExitsTwoUntilTheFirstHasEnded) {
    const fs::path idle = PackageWithMain("idle", kIdleMain);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        Child first = Start({"--package", idle.string(), "--data", data.string()});
        ASSERT_TRUE(first.ReadUntil("[idle] launched", std::chrono::seconds(60))) << first.text;
        Child second =
            Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "1", "--fast"});
        EXPECT_EQ(2, second.Wait()) << second.text;
        EXPECT_NE(std::string::npos,
                  second.text.find("the data folder " + data.string() + " is in use by another client"))
            << second.text;
        EXPECT_EQ(std::string::npos, second.text.find("[main]")) << "it started: " << second.text;

        kill(first.pid, signal);
        first.Wait();
        Child next = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "1", "--fast"});
        EXPECT_EQ(0, next.Wait()) << next.text;
    }
}

TEST_F(QvclientTest, EntryScriptFailingAtStartUpIsLoggedAndExitsThreeAfterTheQuitStep) {
    const fs::path broken = PackageWithMain(
        "broken", "local main = {}\nfunction main.Launch() error('no launch today') end\nreturn main\n");
    // The frame limit only bounds a run that would idle on instead.
    Child child =
        Start({"--package", broken.string(), "--data", data.string(), "--frames", "3000", "--fast"});
    EXPECT_EQ(3, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"no launch today", "[qvclient] the entry script failed during start-up",
                                     "[AppMain] OnApplicationQuit", "[qvclient] stopped after"}));
    EXPECT_EQ(std::string::npos, child.text.find("stopped after 3000 frames")) << child.text;
}

TEST_F(QvclientTest, LuaFileRunsInTheGameEnvironmentAfterLaunch) {
    const fs::path check =
        Script("check.lua",
               "assert(not IsNull(QV.AppMain.Instance.StartupPage), 'no start-up page')\n"
               "assert(QV.QVFacade.ResMgr ~= nil and QV.QVFacade.PageMgr ~= nil, 'no facade')\n"
               "QV.QVLog.Log('[check] start-up verified')\n"
               "QV.AppMain.Instance:ShutDown()\n");
    Child child = Start(
        {"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--lua", check.string()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"[main] start-up page shown", "[check] start-up verified",
                                     "[AppMain] OnApplicationQuit"}));
}

// The frame's per-frame script module is on the foundation root of the running client.
TEST_F(QvclientTest, TablesAddedToTheFrameworkModuleAreUpdatedEveryFrame) {
    const fs::path check =
        Script("module.lua", std::string(kStayAfterRoad) +
                                 "local ticker = {frames = 0}\n"
                                 "function ticker:Update(dt, realDt)\n"
                                 "  self.frames = self.frames + 1\n"
                                 "  if self.frames == 3 then\n"
                                 "    QV.QVLog.LogWarning('[check] updated on 3 frames')\n"
                                 "    QV.UIFramework.LuaFrameworkModule.Instance:RemoveModule(self)\n"
                                 "    QV.AppMain.Instance:ShutDown()\n"
                                 "  end\n"
                                 "end\n"
                                 "QV.UIFramework.LuaFrameworkModule.Instance:AddModule(ticker)\n");
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--frames",
                         "200", "--lua", check.string()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"[check] updated on 3 frames", "[AppMain] OnApplicationQuit"}))
        << child.text;
}

// The native SDK stand-in answers as the script that the settings name says, and keeps its call log to
// itself.
TEST_F(QvclientTest, TheNativeSdkStandInAnswersAsItsScriptSays) {
    const fs::path standin = Script("standin.json",
                                    R"({"callFunc": {"Login_hasExitDialog": "true",
                               "Pay_getAppReceipt": {"throw": {"class": "java.lang.IllegalStateException"}}},
                  "static": {"com.qv.wsdk.interactive.engine.DeviceUtilForEngine": {"getDeviceModel": "QV-9"}}})");
    const fs::path settings =
        Script("settings.json", R"({"platform.standinScript": ")" + standin.string() + R"("})");
    const fs::path check = Script("check.lua",
                                  "local Call = QV.NativeCore.EventServiceCall\n"
                                  "assert(Call.NativeCallWithReturn('Login_hasExitDialog') == 'true')\n"
                                  "assert(Call.NativeCallWithReturn('Event_getChannelId') == 'sample')\n"
                                  "assert(not pcall(Call.NativeCallWithReturn, 'Pay_getAppReceipt'))\n"
                                  "assert(QV.NativeCore.DeviceUtility.GetDeviceModel() == 'QV-9')\n"
                                  "QV.QVLog.Log('[check] the stand-in answered')\n"
                                  "QV.AppMain.Instance:ShutDown()\n");
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--settings",
                         settings.string(), "--fast", "--lua", check.string()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[check] the stand-in answered")) << child.text;
    EXPECT_EQ(std::string::npos, child.text.find("Login_hasExitDialog")) << "the call log is never printed";
}

TEST_F(QvclientTest, LuaFileErrorIsLoggedAndExitsThree) {
    const fs::path failing = Script("failing.lua", "local x = 1\nerror('deliberate failure')\n");
    Child child = Start(
        {"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--lua", failing.string()});
    EXPECT_EQ(3, child.Wait()) << child.text;
    // The chunk is named after the path (shortened by Lua when long).
    EXPECT_NE(std::string::npos, child.text.find("failing.lua:2: deliberate failure")) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[AppMain] OnApplicationQuit")) << child.text;
}

// The start reply's device record is in the log store of the data folder, and quitting stopped the core
// thread and closed the store (no journal left behind).
TEST_F(QvclientTest, QuitLeavesTheLogStoreWithTheDeviceRecord) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "30", "--fast",
                         "--lua", StayAfterRoad()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(
        child.text, {"stopped after 30 frames", "EngQVCoreThread thread quit !!!", "EngQVCoreThreadexit"}));
    ASSERT_TRUE(fs::exists(data / "QVLog.db"));
    EXPECT_FALSE(fs::exists(data / "QVLog.db-journal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((data / "QVLog.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    std::vector<std::string> codes;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, "SELECT event_code FROM DeviceInit", -1, &statement, nullptr));
    while (sqlite3_step(statement) == SQLITE_ROW)
        codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(std::vector<std::string>{"2100210045"}, codes);
}

TEST_F(QvclientTest, UnusablePackageSaysWhatIsMissingAndExitsTwo) {
    const fs::path empty = data / "no-package";
    fs::create_directories(empty);
    Child child = Start({"--package", empty.string(), "--data", (data / "d").string()});
    EXPECT_EQ(2, child.Wait());
    EXPECT_NE(std::string::npos, child.text.find("package.json")) << child.text;

    for (const char* frames : {"x", "99999999999999999999"}) {  // the second is more than it can count
        SCOPED_TRACE(frames);
        Child bad = Start({"--package", SAMPLE_PACKAGE, "--frames", frames, "--data", data.string()});
        EXPECT_EQ(2, bad.Wait());
        EXPECT_NE(std::string::npos, bad.text.find("--frames")) << bad.text;
        EXPECT_NE(std::string::npos, bad.text.find(frames)) << bad.text;
    }

    Child noScript = Start(
        {"--package", SAMPLE_PACKAGE, "--data", data.string(), "--lua", (data / "missing.lua").string()});
    EXPECT_EQ(2, noScript.Wait());
    EXPECT_NE(std::string::npos, noScript.text.find("--lua")) << noScript.text;
}

// A malformed pointer script ends the run before its first frame, naming the file and the line; the data
// folder is not even claimed.
TEST_F(QvclientTest, MalformedInputFileExitsTwoNamingTheLine) {
    const fs::path input = Script("bad.input", "# steps\nblock press\n0 down 10 10\n1 tap 10 10\n");
    Child bad =
        Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--input", input.string()});
    EXPECT_EQ(2, bad.Wait());
    EXPECT_NE(std::string::npos, bad.text.find(input.string() + ":4: the action is down, move or up"))
        << bad.text;
    EXPECT_FALSE(fs::exists(data / "d"));

    Child missing = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--input",
                           (data / "missing.input").string()});
    EXPECT_EQ(2, missing.Wait());
    EXPECT_NE(std::string::npos, missing.text.find("the input file")) << missing.text;
}

// The scripts replay a block of the file they were given, by name.
TEST_F(QvclientTest, ScriptsReplayABlockOfTheInputFile) {
    const fs::path input = Script("taps.input", "block tap\n0 move 960 540\n1 down 960 540\n2 up 960 540\n");
    const fs::path check = Script("check.lua", std::string(kStayAfterRoad) + R"(
        assert(engine.Input.Replay("tap"), "the block starts")
        assert(not engine.Input.Replay("nothing"), "an unknown block is refused")
        assert(engine.Input.Replay("tap"))
        QV.QVLog.Log("[check] replaying " .. tostring(engine.Input.IsReplaying()))
    )");
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--frames",
                         "60", "--input", input.string(), "--lua", check.string()});
    EXPECT_EQ(0, child.Wait());
    EXPECT_NE(std::string::npos, child.text.find("[check] replaying true")) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("the pointer script has no block \"nothing\""))
        << child.text;
}

// A folder nothing can be made in. As root permissions do not stop writing, so /proc/self stands in there.
fs::path UnwritableFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path probe = folder / "probe";
    if (std::ofstream(probe).good()) {
        fs::remove(probe);
        return "/proc/self";
    }
    return folder;
}

// What the data folder or a file the client reads may be instead of what it needs; each refused at once
// (a FIFO read would wait for a writer forever), exit 2, naming what is wrong.
struct UnusablePathCase {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& work)> arguments;
    const char* said;
};

std::vector<std::string> SampleOn(const fs::path& dataDir) {
    return {"--package", SAMPLE_PACKAGE, "--data", dataDir.string(), "--frames", "1", "--fast"};
}

// A copy of the sample package whose file at `relative` holds `text`, or is a FIFO without it.
std::vector<std::string> PackageWith(const fs::path& work, const char* relative,
                                     std::optional<std::string> text) {
    const fs::path package = work / "package";
    fs::copy(SAMPLE_PACKAGE, package, fs::copy_options::recursive);
    fs::remove(package / relative);
    if (text)
        std::ofstream(package / relative) << *text;
    else
        mkfifo((package / relative).c_str(), 0600);
    return {"--package", package.string(), "--data", (work / "d").string(), "--frames", "1", "--fast"};
}

std::string Deep(int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

const UnusablePathCase kUnusablePathCases[] = {
    {"an unwritable data folder",
     [](const fs::path& work) { return SampleOn(UnwritableFolder(work / "locked")); }, "cannot be written"},
    {"a FIFO for prefs.json",
     [](const fs::path& work) {
         fs::create_directories(work / "d");
         mkfifo((work / "d" / "prefs.json").c_str(), 0600);
         return SampleOn(work / "d");
     },
     "prefs.json is not a regular file"},
    {"a folder for prefs.json",
     [](const fs::path& work) {
         fs::create_directories(work / "d" / "prefs.json");
         return SampleOn(work / "d");
     },
     "prefs.json is not a regular file"},
    {"a FIFO for package.json",
     [](const fs::path& work) { return PackageWith(work, "package.json", std::nullopt); },
     "\"package.json\" is not a regular file"},
    // Nesting that a recursive copy or writer could not survive.
    {"a package.json nested 200,000 deep",
     [](const fs::path& work) {
         return PackageWith(
             work, "package.json",
             R"({"identifier": "i", "version": "1", "firstScene": "Launch", "settings": {"d": )" +
                 Deep(200000) + "}}");
     },
     "Nested deeper than 512 levels."},
    {"a first scene nested 200,000 deep",
     [](const fs::path& work) {
         return PackageWith(
             work, "scenes/Launch.scene.json",
             R"({"nodes": [{"name": "Launcher", "components": [{"type": "Launcher", "fields": {"d": )" +
                 Deep(200000) + "}}]}]}");
     },
     "the first scene 'Launch' cannot be loaded"},
    {"a FIFO for the settings file",
     [](const fs::path& work) {
         mkfifo((work / "settings.json").c_str(), 0600);
         std::vector<std::string> arguments = SampleOn(work / "d");
         arguments.insert(arguments.end(), {"--settings", (work / "settings.json").string()});
         return arguments;
     },
     "cannot be read"},
    {"a malformed script of the native SDK stand-in",
     [](const fs::path& work) {
         std::ofstream(work / "standin.json") << "{\"replies\": {\n  \"Pay_pay\": {\"times\": 2}}}";
         std::ofstream(work / "settings.json")
             << R"({"platform.standinScript": ")" + (work / "standin.json").string() + R"("})";
         std::vector<std::string> arguments = SampleOn(work / "d");
         arguments.insert(arguments.end(), {"--settings", (work / "settings.json").string()});
         return arguments;
     },
     "standin.json: line 2, column 24: \"times\" must be \"once\", \"twice\" or \"never\""},
};

TEST_F(QvclientTest, UnusableDataFolderOrFileExitsTwoWithoutWaiting) {
    int n = 0;
    for (const UnusablePathCase& c : kUnusablePathCases) {
        SCOPED_TRACE(c.what);
        const fs::path work = folder.Path() / ("case" + std::to_string(n++));
        fs::create_directories(work);
        Child child = Start(c.arguments(work));
        EXPECT_EQ(2, child.Wait()) << child.text;
        EXPECT_NE(std::string::npos, child.text.find(c.said)) << child.text;
        EXPECT_EQ(std::string::npos, child.text.find("[main]")) << "it started: " << child.text;
    }
    fs::permissions(folder.Path() / "case0" / "locked", fs::perms::owner_all, fs::perm_options::replace);
}

// What a settings file over the package's settings may get wrong; the refusal never shows the value. The
// package's own values are good, so a refused one shows that the file was read over them.
struct SettingsFileCase {
    const char* what;
    const char* text;  // nullptr: no file there
    const char* said;
};
const SettingsFileCase kSettingsFileCases[] = {
    {"a refused value", R"({"log.signingText": "s3cr3t-but-too-short"})", "\"log.signingText\""},
    {"a refused value of the engine", R"({"http.caFile": ["s3cr3t"]})", "\"http.caFile\""},
    {"a refused nested value", R"({"systemInfo": {"processorCount": "s3cr3t"}})",
     "\"systemInfo.processorCount\""},
    {"no JSON object", R"(["s3cr3t"])", "not a JSON object"},
    {"no JSON", "s3cr3t: yes", "not a JSON object"},
    {"no file", nullptr, "cannot be read"},
};

TEST_F(QvclientTest, SettingsFileThatCannotBeUsedExitsTwoNamingTheKeyNeverTheValue) {
    for (const SettingsFileCase& c : kSettingsFileCases) {
        SCOPED_TRACE(c.what);
        const fs::path file = c.text != nullptr ? Script("settings.json", c.text) : data / "missing.json";
        Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--settings",
                             file.string(), "--frames", "1", "--fast"});
        EXPECT_EQ(2, child.Wait()) << child.text;
        EXPECT_NE(std::string::npos, child.text.find(c.said)) << child.text;
        EXPECT_EQ(std::string::npos, child.text.find("s3cr3t")) << child.text;
    }
}

}  // namespace
