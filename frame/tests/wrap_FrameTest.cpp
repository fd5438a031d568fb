// The script surface of frame/, seen from scripts.
#include "frame/wrap_Frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "frame/InstallFrame.h"
#include "frame/app/AppMain.h"
#include "frame/app/GameConfigs.h"
#include "frame/app/Reporter.h"
#include "frame/base/GameConst.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/script/LuaFrameworkModule.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/RunScript.h"
#include "frame/tests/app/AppWorld.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

using test::RunScript;

// Shared ground for the script tests: a configured application with the frame installed and an
// interpreter that knows the frame's classes. Members are destroyed in reverse order, so env goes
// first, while the player and the folder still exist.
class ScriptSurface : public testing::Test {
  protected:
    void SetUp() override {
        // Several tests provoke errors on purpose; LogCapture still receives those lines while the
        // console is off.
        engine::Log::SetConsoleEnabled(false);
        // A fatal failure in SetUp skips the test body, so no script runs against an application
        // that is only half set up.
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", {}));
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr));
        RegisterFrameScriptClasses(env);
    }
    void TearDown() override {
        // The log type is static and outlives the fixture. Tests raise it to 3 from scripts, and
        // without this reset the next test would start with that level.
        QVLog::SetLogType(2);
        engine::Log::SetConsoleEnabled(true);
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }

    testsupport::TempFolder folder;
    engine::Player player;
    binding::LuaEnv env;
};

using QVLogTest = ScriptSurface;
using FileUtilTest = ScriptSurface;
using ByteUtilTest = ScriptSurface;
using UtilsTest = ScriptSurface;
using StringUtilTest = ScriptSurface;
using SceneRootPositionTest = ScriptSurface;
using GameConfigsTest = ScriptSurface;
using QVFacadeTest = ScriptSurface;
using LuaEnvironmentTest = ScriptSurface;

TEST_F(QVLogTest, ScriptsWriteThroughBothLogs) {
    // A fixed clock makes the time stamp predictable, so whole lines can be compared below.
    QVFramework::QVLog::SetClock(
        [] { return std::chrono::local_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{23}; });
    engine::LogCapture log;
    // At level 3 a plain message is written and at level 2 it is dropped, while errors pass at
    // both. D3 pads 7 to 007, and a nil argument becomes empty text, giving "1-a-".
    Run("QV.QVLog.LogType = 3\n"
        "QV.QVLog.Log('shown')\n"
        "QV.QVLog.InfoFormat('n={0:D3}', 7)\n"
        "QV.QVLog.LogType = 2\n"
        "QV.QVLog.Log('hidden')\n"
        "QV.QVLog.LogError('always')\n"
        "QVFramework.QVLog.Error('plain {0}')\n"
        "QVFramework.QVLog.Error('{0}-{1}-{2}', 1, 'a', nil)\n"
        "QVFramework.QVLog.Debug('quiet')\n"
        "QVFramework.QVLog.LogAssert(false, 'assert {0}', 2.5)\n");
    // The script's assignment must have reached the C++ setting, not a field of a Lua table.
    EXPECT_EQ(2, QVLog::LogType());
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "shown"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "n=007"));
    EXPECT_FALSE(log.Contains("hidden"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "always"));
    const auto lines = log.Lines();
    // Compares the entire line, so a missing or an additional time stamp makes the check fail.
    auto has = [&](const std::string& text) {
        for (const auto& line : lines)
            if (line.text == text) return true;
        return false;
    };
    EXPECT_TRUE(has("plain {0}")) << "a bare error is written plain";
    EXPECT_TRUE(has("[12/31/2024 23:00:00] : 1-a-"));
    EXPECT_TRUE(has("[12/31/2024 23:00:00] : assert 2.5"));
    EXPECT_FALSE(log.Contains("quiet"));
    // The clock is static too; an empty function takes the fixed time away before the next test.
    QVFramework::QVLog::SetClock({});

    // A table is no valid format argument for this log, even though the client log accepts one as
    // a message.
    EXPECT_THROW(env.DoString("QVFramework.QVLog.Error('{0}', {})"), binding::LuaException);
}

// The client log's messages are objects: whatever a script hands over is written as its text.
TEST_F(QVLogTest, ClientLogTakesAnyValueAsTheMessage) {
    engine::LogCapture log;
    // Ten calls, one line each. An explicit nil and a missing argument both read "Null". A table
    // is written through its __tostring, and when that raises an error the text falls back to the
    // plain "table: 0x" form instead of failing the call.
    Run("QV.QVLog.LogType = 3\n"
        "QV.QVLog.Log(nil)\n"
        "QV.QVLog.LogWarning(true)\n"
        "QV.QVLog.LogError(false)\n"
        "QV.QVLog.Info(42)\n"
        "QV.QVLog.Warning(2.5)\n"
        "QV.QVLog.Error(setmetatable({}, {__tostring = function() return 'a shop table' end}))\n"
        "QV.QVLog.LogAssert(false, {})\n"
        "QV.QVLog.Error(setmetatable({}, {__tostring = function() error('broken') end}))\n"
        "QV.QVLog.ErrorFormat('shop: {0}', setmetatable({}, {__tostring = function() return 'open' end}))\n"
        "QV.QVLog.Log()\n");
    const std::vector<engine::LogCapture::Line> lines = log.Lines();
    // This has to be fatal: the loop below indexes the ten expected entries by line number, and an
    // eleventh line would read past their end.
    ASSERT_EQ(10u, lines.size());
    const std::pair<engine::LogType, std::string> expected[] = {
        {engine::LogType::Log, "Null"},         {engine::LogType::Warning, "True"},
        {engine::LogType::Error, "False"},      {engine::LogType::Log, "42"},
        {engine::LogType::Warning, "2.5"},      {engine::LogType::Error, "a shop table"},
        {engine::LogType::Error, "table: 0x"},  {engine::LogType::Error, "table: 0x"},
        {engine::LogType::Error, "shop: open"}, {engine::LogType::Log, "Null"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, lines[i].type);
        // Only the start is compared, because a table's text goes on with an address that differs
        // between runs.
        EXPECT_EQ(0u, lines[i].text.find(expected[i].second)) << lines[i].text;
    }
}

TEST_F(QVLogTest, FoundationLogTakesAnyNumberOfArgumentsAndTheDebugFlag) {
    QVFramework::QVLog::SetClock(
        [] { return std::chrono::local_days{std::chrono::year{2024} / 1 / 2} + std::chrono::hours{3}; });
    engine::LogCapture log;
    // Placeholders count from zero: '{7}' takes the eighth argument and '{6}' takes 'seventh'.
    // With a boolean in front, Debug writes or drops the line by that flag, and the format moves
    // to second place.
    Run("QVFramework.QVLog.Warning('{0}{1}{2}{3}{4}{5}{6}{7}', 1, 2, 3, 4, 5, 6, 7, 8)\n"
        "QVFramework.QVLog.Debug(true, 'shown {0}', 'flagged')\n"
        "QVFramework.QVLog.Debug(false, 'hidden {0}', 'flagged')\n"
        "QVFramework.QVLog.Debug(true, 'no list')\n"
        "QVFramework.QVLog.LogAssert(false, '{6}', 0, 1, 2, 3, 4, 5, 'seventh')\n");
    const auto lines = log.Lines();
    // Matches the type as well as the text, since a warning, a debug line and a failed assertion
    // must arrive under different types.
    auto has = [&](engine::LogType type, const std::string& text) {
        for (const auto& line : lines)
            if (line.type == type && line.text == text) return true;
        return false;
    };
    EXPECT_TRUE(has(engine::LogType::Warning, "[01/02/2024 03:00:00] : 12345678"));
    EXPECT_TRUE(has(engine::LogType::Log, "[01/02/2024 03:00:00] : shown flagged"));
    EXPECT_FALSE(log.Contains("hidden"));
    EXPECT_TRUE(has(engine::LogType::Log, "[01/02/2024 03:00:00] : no list")) << "written without arguments";
    EXPECT_TRUE(has(engine::LogType::Error, "[01/02/2024 03:00:00] : seventh"));
    QVFramework::QVLog::SetClock({});

    // A chunk that must fail and the message it must fail with. Positions count the script's
    // arguments from one, the format or flag included: in Error('{0}', 1, {}) the table is
    // argument 3.
    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"QVFramework.QVLog.Error('{0}', 1, {})",
         "bad argument #3 to 'QVFramework.QVLog.Error' (nil, boolean, number or string expected, got table)"},
        {"QVFramework.QVLog.Debug(true, {})",
         "bad argument #2 to 'QVFramework.QVLog.Debug' (string expected, got table)"},
        {"QVFramework.QVLog.LogAssert('no', 'x')",
         "bad argument #1 to 'QVFramework.QVLog.LogAssert' (boolean expected, got string)"},
        {"QVFramework.QVLog.Warning()",
         "bad argument #1 to 'QVFramework.QVLog.Warning' (string expected, got no value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        try {
            // The chunk name becomes part of the error position, which is why the messages below
            // are expected behind [string "test"]:1:.
            env.DoString(c.chunk, "test");
            // Reached only when the chunk ran without an error.
            ADD_FAILURE() << "no error";
        } catch (const binding::LuaException& e) {
            // Searches inside the message, so text around the expected part, such as a stack
            // trace, does not matter.
            EXPECT_NE(std::string::npos, e.Message().find(std::string("[string \"test\"]:1: ") + c.message))
                << e.Message();
        }
    }
}

TEST_F(FileUtilTest, ScriptsWriteReadAndListFiles) {
    // Nothing here creates this folder, so SafeWriteFile has to make it before it can write a.txt.
    const std::string dir = (folder.Path() / "files").string();
    env.Global().Set("dir", dir);
    // A missing file reads as nil rather than raising an error. AddFileNamesToList appends to the
    // caller's own table, so 'kept' stays first. FindChildFolder returns two values, and a failed
    // search gives false with an empty path.
    Run("FileUtil.SafeWriteFile(dir .. '/a.txt', 'abc')\n"
        "assert(FileUtil.ReadFile(dir .. '/a.txt') == 'abc')\n"
        "assert(FileUtil.ReadFile(dir .. '/none.txt') == nil)\n"
        "local files = FileUtil.GetFiles(dir, false)\n"
        "assert(#files == 1 and files[1].Name == 'a.txt' and files[1].FullName == dir .. '/a.txt')\n"
        "local list = {'kept'}\n"
        "FileUtil.AddFileNamesToList(dir, list)\n"
        "assert(#list == 2 and list[1] == 'kept' and list[2]:find('a.txt', 1, true))\n"
        "local found, path = FileUtil.FindChildFolder(dir, 'nothing')\n"
        "assert(found == false and path == '')\n");
}

TEST_F(ByteUtilTest, ScriptsGetTheChangedArrayBack) {
    // Byte arrays are Lua strings, which cannot change, so the setter returns a new one and bytes
    // keeps its zeros. Array indexes start at 0: index 1 of three bytes is the middle one, and
    // index 3 is refused. Bits count from 1: four bits from bit 5 of 0xF0 give 15.
    Run("local bytes = ByteUtil.CreateBytesArray(3)\n"
        "local changed = ByteUtil.SetIntToBytesArray(bytes, 1, 65)\n"
        "assert(changed == '\\0A\\0' and bytes == '\\0\\0\\0')\n"
        "assert(ByteUtil.GetIntFromBytesArray(changed, 1) == 65)\n"
        "assert(ByteUtil.GetBits(0xF0, 5, 4) == 15)\n"
        "assert(not pcall(ByteUtil.GetIntFromBytesArray, changed, 3))\n");
}

TEST_F(ByteUtilTest, MasksWrittenAsHexLiteralsKeepTheirBits) {
    // Lua integers have 64 bits, so 0xFFFFFFFF arrives as 4294967295, beyond a signed 32-bit
    // value; it must be taken by its bits. Results come back signed, so setting bit 32 of 0 gives
    // -0x80000000. In Lua & binds tighter than ==, so the second line compares with 15. A value
    // that needs 33 bits is refused.
    Run("assert(ByteUtil.GetBits(0xFFFFFFFF, 1, 8) == 255)\n"
        "assert(ByteUtil.GetBits(0xF0000000, 29, 4) == -1 & 0xF, 'arithmetic shift of the sign bit')\n"
        "assert(ByteUtil.IsBitOne(0x80000000, 32) and not ByteUtil.IsBitOne(0x7FFFFFFF, 32))\n"
        "assert(ByteUtil.SetBits(0, 0xFFFFFFFF, 1) == -1)\n"
        "assert(ByteUtil.SetBitToOne(0, 32) == -0x80000000)\n"
        "assert(not pcall(ByteUtil.GetBits, 0x100000000, 1, 8), 'more than 32 bits')\n");
}

TEST_F(UtilsTest, HexToColorTakesColoursWrittenAsHexLiterals) {
    // The bytes read red, green, blue, alpha from the top: in 0xFFCC00FF the second byte is 204,
    // and 204 / 255 is 0.8. A literal with six digits has zeros in front, so 0x00FF00 is
    // 0x0000FF00: full blue with zero alpha, not green. -1 has all bits set and gives opaque
    // white.
    Run("local function near(c, r, g, b, a)\n"
        "  local want = {r, g, b, a}\n"
        "  for i = 1, 4 do if math.abs(c[i] - want[i]) > 1e-6 then return false end end\n"
        "  return true\n"
        "end\n"
        "assert(near(QV.Utils.HexToColor(0xFFCC00FF), 1, 0.8, 0, 1))\n"
        "assert(near(QV.Utils.HexToColor(0xFF0000FF), 1, 0, 0, 1))\n"
        "assert(near(QV.Utils.HexToColor(-1), 1, 1, 1, 1))\n"
        "assert(near(QV.Utils.HexToColor(0x00FF00), 0, 0, 1, 0))\n");
}

TEST_F(StringUtilTest, ScriptsSplitJoinAndMatchTexts) {
    // Scripts pass single-byte separators as one string, each character counting by itself, and
    // wide ones as further arguments. Parts stay strings. The entry 'c' has no value and gets ''.
    // A Lua table has no key order of its own, yet the joined text must come out as a, then b.
    Run("local parts = StringUtil.Split('1| 2||3')\n"
        "assert(#parts == 3 and parts[1] == '1' and parts[2] == '2' and parts[3] == '3')\n"
        "parts = StringUtil.Split('a,b;c，d', ',;', '，')\n"
        "assert(table.concat(parts, ' ') == 'a b c d', 'several separators, wide ones too')\n"
        "local dict = StringUtil.SplitToDict('a=1;b=2;a=3;c', ';', '=')\n"
        "assert(dict.a == '3' and dict.b == '2' and dict.c == '')\n"
        "assert(StringUtil.DictToSplitStr({a = 1, b = 'x'}, ';', '=') == 'a=1;b=x;')\n"
        "assert(StringUtil.ToStringExtend({1, 2.5, -3}) == '( 1, 2.5, -3 )')\n"
        "assert(StringUtil.ToStringExtend({1, 2, 3, 4}) == '( 1, 2, 3, 4 )')\n"
        "assert(StringUtil.IsContainsElement('hero_fire', {'ice', 'fire'}))\n"
        "assert(StringUtil.IsContains('3,7,12', '7', ',') and not StringUtil.IsContains('', '7', ','))\n"
        "local groups = StringUtil.Match('ab12', '([a-z]+)([0-9]+)')\n"
        "assert(groups[1] == 'ab' and groups[2] == '12')\n"
        "assert(StringUtil.Match('ab12', '[a-z]+') == nil, 'no group')\n"
        "assert(not pcall(StringUtil.SplitToDict, 'a=1', ';;', '='), 'a separator is one character')\n"
        "assert(ShaderVariantCollectionUtil.GetLegalFileName('Assets/Shaders/My Lit Shader.shader') =="
        " 'my_lit_shader')\n");
}

TEST_F(StringUtilTest, ScriptsSortArraysOfStringsInPlace) {
    // The sorts change the table they are given, so the script reads words again instead of a
    // return value. Lua often turns numbers into strings by itself; here the number is refused,
    // and the error names its position counted from one.
    Run("local words = {'she', 'sells', 'sea', 'shells', 's'}\n"
        "MSD.Sort(words)\n"
        "assert(table.concat(words, ' ') == 's sea sells she shells')\n"
        "words = {'she', 'sells', 'sea', 'shells', 's'}\n"
        "TWRQuickSort.Sort(words)\n"
        "assert(table.concat(words, ' ') == 's sea sells she shells')\n"
        "local pairs2 = {'bb', 'ba', 'ab'}\n"
        "LSD.Sort(pairs2, 2)\n"
        "assert(table.concat(pairs2, ' ') == 'ab ba bb')\n"
        "assert(MSD.R == 256)\n"
        "assert(not pcall(LSD.Sort, {'abc', 'a'}, 2), 'shorter than w')\n"
        "local ok, err = pcall(MSD.Sort, {'a', 1})\n"
        "assert(not ok and err:find('element 2: string expected, got number', 1, true), err)\n");
}

TEST_F(SceneRootPositionTest, ScriptsReadAndReplaceTheList) {
    // These shared pointers own the assets, while the interpreter only gets raw pointers. They
    // have to stay alive until the script has finished.
    const auto asset = std::make_shared<engine::Asset>(
        "scene_roots", "SceneRootPosition",
        R"({"NamePositions": [{"name": "town", "pos": [1, 2, 3]}, {"name": "port", "pos": [4, 5, 6]}]})");
    const auto text = std::make_shared<engine::Asset>("notes", "text", "hello");
    env.Global().Set("asset", asset.get());
    env.Global().Set("text", text.get());
    // Reading NamePositions hands out a copy, so appending to it changes nothing until the list is
    // assigned back. An entry without pos gets zeros, and an asset of another kind gives nil
    // instead of an error.
    Run("local roots = QV.NR.SceneRootPosition.FromAsset(asset)\n"
        "local list = roots.NamePositions\n"
        "assert(#list == 2 and list[1].name == 'town' and list[2].pos[3] == 6)\n"
        "list[#list + 1] = {name = 'camp', pos = {7, 8, 9}}\n"
        "assert(#roots.NamePositions == 2, 'the list read is a copy')\n"
        "roots.NamePositions = list\n"
        "assert(#roots.NamePositions == 3 and roots.NamePositions[3].name == 'camp')\n"
        "local empty = QV.NR.SceneRootPosition()\n"
        "assert(#empty.NamePositions == 0)\n"
        "empty.NamePositions = {{name = 'only'}}\n"
        "assert(empty.NamePositions[1].pos[1] == 0, 'a missing position is zero')\n"
        "assert(QV.NR.SceneRootPosition.FromAsset(text) == nil)\n");
}

TEST_F(GameConfigsTest, FieldsAreReadAndWrittenAndDomainsAreCopies) {
    // The constructor takes its values by position, the last one landing in questionUrl. SetUrls
    // copies: changing the port to 1 afterwards leaves 7001 in g until g.domains is assigned. A
    // default object has port 0.
    Run("local d = QV.SocketDomains('gate', 7001, 'hot', 'chat', 'pay', 'ask')\n"
        "assert(d.wgateDomainName == 'gate' and d.wgatePortNumber == 7001 and d.questionUrl == 'ask')\n"
        "local g = QV.GameConfigs()\n"
        "g.enableRelease = true\n"
        "g:SetUrls(d)\n"
        "d.wgatePortNumber = 1\n"
        "assert(g.enableRelease and g.domains.wgatePortNumber == 7001, 'SetUrls keeps a copy')\n"
        "g.domains = d\n"
        "assert(g.domains.wgatePortNumber == 1)\n"
        "assert(QV.SocketDomains().wgatePortNumber == 0)\n");
}

TEST(GameConstTest, ScriptsReadThePlatformAndTheLoadPaths) {
    // Works without the fixture: the paths need a configured application and the registered
    // classes, but neither an installed frame nor a player.
    testsupport::TempFolder folder;
    ASSERT_TRUE(engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", {}));
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    // The path is static and the script replaces it, so the old value is kept here and put back at
    // the end.
    const std::string streaming = GameConst::streamingtLoadPath();
    env.Global().Set("persistent", GameConst::persistenceLoadPath());
    RunScript(env,
              "assert(QV.GameConst.GetRuntimePlatformName() == 'default')\n"
              "assert(QV.GameConst.persistenceLoadPath == persistent)\n"
              "QV.GameConst.streamingtLoadPath = '/replaced'\n");
    EXPECT_EQ("/replaced", GameConst::streamingtLoadPath());
    GameConst::SetStreamingtLoadPath(streaming);
}

TEST_F(QVFacadeTest, ManagersReadAsOpaqueValuesWhilePresent) {
    // The managers exist only between Init and UnInit, and outside that span they read as nil.
    // Scripts get no members to use here, only a value to compare with nil. ResMgr stays nil even
    // after Init.
    Run("assert(QV.QVFacade.ObjectPoolMgr == nil)\n"
        "QV.QVFacade.Init()\n"
        "assert(QV.QVFacade.ObjectPoolMgr ~= nil and QV.QVFacade.Updates ~= nil)\n"
        "assert(QV.QVFacade.ResMgr == nil, 'no asset library in this program')\n"
        "QV.QVFacade.Update()\n"
        "QV.QVFacade.UnInit()\n"
        "assert(QV.QVFacade.Updates == nil)\n");
    // The C++ side must agree that the manager is gone.
    EXPECT_EQ(nullptr, QVFacade::Updates());
}

TEST_F(LuaEnvironmentTest, ScriptsRegisterTheirFunctionsAndSetTheInterval) {
    // Setting a negative interval is ignored, so the earlier 0.5 remains. The registered table has
    // LuaUpdate alone; a callback it lacks is simply not called.
    Run("frames = 0\n"
        "QV.LuaEnvironment.RegisterLuaMain({LuaUpdate = function() frames = frames + 1 end})\n"
        "QV.LuaEnvironment.Interval = 0.5\n"
        "QV.LuaEnvironment.Interval = -1\n"
        "assert(QV.LuaEnvironment.Interval == 0.5)\n");
    // One update must call the script's function once, which the counter below confirms.
    LuaEnvironment::Update();
    LuaEnvironment::OnDisable();  // not registered: nothing
    EXPECT_EQ(1, env.Global().Get<int>("frames"));
    // The registered function belongs to env, which the fixture destroys after the test. Dispose
    // therefore runs while that interpreter is still alive.
    LuaEnvironment::Dispose();
    // The interval is static, so the script's 0.5 would otherwise carry over into later tests.
    LuaEnvironment::SetInterval(2.0f);
}

TEST(AppMainTest, ScriptsReachTheRootItsPageAndItsSettings) {
    // Roots, settings and the quit request are global to a process, so this test gets one of its
    // own and leaves nothing behind for the others.
    test::InFreshProcess([] {
        test::AppWorld world;
        world.Launched();
        // Runs in the application's own interpreter. Reading Instance twice must give equal
        // handles. GameConfigs is live, not a copy: the flag set here is read from C++ below. The
        // global kept holds the handle after this chunk and its locals have ended.
        RunScript(*LuaEnvironment::LuaEnv(),
                  "local root = QV.AppMain.Instance\n"
                  "assert(root == QV.AppMain.Instance, 'one handle')\n"
                  "assert(root.StartupPage == nil and QV.AppMain.LuaMain == nil)\n"
                  "root:InitStartupPage()\n"
                  "assert(not IsNull(root.StartupPage))\n"
                  "assert(QV.AppMain.GameConfigs.gameChannel == 'test')\n"
                  "assert(QV.AppMain.GameConfigs.domains.wgatePortNumber == 7001)\n"
                  "QV.AppMain.GameConfigs.enableBattleLog = true\n"
                  "root:ShutDown()\n"
                  "kept = root\n");
        EXPECT_NE(nullptr, AppMain::Instance()->StartupPage());
        EXPECT_TRUE(AppMain::GameConfigs()->enableBattleLog);
        EXPECT_TRUE(engine::Application::QuitRequested());

        // Destroying the node leaves the Lua handle in place but dead: IsNull answers true for it,
        // and Instance reads as nil.
        engine::DestroyImmediate(AppMain::Instance()->GetNode());
        RunScript(*LuaEnvironment::LuaEnv(), "assert(IsNull(kept) and QV.AppMain.Instance == nil)\n");
    });
}

// The roots' bindings name no base: they reach the engine helpers through the binder.
TEST(EngineObjectTest, EveryRootAnswersIsNullAndGetComponentInParent) {
    test::InFreshProcess([] {
        test::AppWorld world;
        world.Launched();
        // Called for its effect alone, before the script reads Stagework.Instance.
        QVFramework::Stagework::Instance();
        // The component sits on the root's own node, so the search upwards has to begin with the
        // node itself. The other root has no Reporter, and there the same search gives nil.
        AppMain::Instance()->GetNode()->AddComponent<Reporter>();
        RunScript(*LuaEnvironment::LuaEnv(),
                  "local root, stage = QV.AppMain.Instance, QVFramework.Stagework.Instance\n"
                  "assert(not root:IsNull() and not stage:IsNull())\n"
                  "local reporter = root:GetComponentInParent('Reporter')\n"
                  "assert(reporter ~= nil and not reporter:IsNull(), 'found on the root itself')\n"
                  "assert(stage:GetComponentInParent('Reporter') == nil)\n"
                  "kept = stage\n");
        engine::DestroyImmediate(QVFramework::Stagework::Instance()->GetNode());
        // The method must still be callable on a handle whose object is gone, and it must agree
        // with the global IsNull.
        RunScript(*LuaEnvironment::LuaEnv(), "assert(kept:IsNull() and IsNull(kept))\n");
    });
}

// The frame's install has the foundation root tick the module's singleton; nothing calls Update by hand.
TEST(LuaFrameworkModuleTest, TablesAddedByScriptsAreUpdatedEveryFrameUntilTheirInterpreterGoes) {
    test::InFreshProcess([] {
        test::AppWorld world;
        world.Launched();
        QVFramework::Stagework::Instance();
        // The table counts its own calls and records both time steps. It is local to the chunk, so
        // from here on the module has to keep it alive.
        RunScript(*LuaEnvironment::LuaEnv(),
                  "local ticker = {frames = 0}\n"
                  "function ticker:Update(dt, realDt)\n"
                  "  self.frames = self.frames + 1\n"
                  "  Test.Record(string.format('tick %d %.2f %.2f', self.frames, dt, realDt))\n"
                  "end\n"
                  "QV.UIFramework.LuaFrameworkModule.Instance:AddModule(ticker)\n");
        world.Frames(3);
        // One "tick 3" and no "tick 4" together mean that three frames gave exactly three updates.
        // Two decimals hide rounding in the step.
        EXPECT_EQ(1u, test::Journal::Count("tick 3 0.02 0.02"));
        EXPECT_EQ(0u, test::Journal::Count("tick 4 0.02 0.02"));

        // A restart disposes the interpreter on the next frame; its table is dropped, not kept doing nothing.
        world.Root().RestartGame();
        // The restart takes effect in these frames, not in the call itself. Afterwards the module
        // must hold no table of the old interpreter.
        world.Frames(2);
        EXPECT_EQ(0u, UIFramework::LuaFrameworkModule::Instance().Count());
    });
}

TEST(StageworkTest, ScriptsQueueOntoTheRootsMainThreadQueue) {
    test::InFreshProcess([] {
        test::AppWorld world;
        world.Launched();
        QVFramework::Stagework::Instance();
        // Already on the main thread, RunOnMainThread runs its function immediately, although it
        // is called second. RunOnNextFrame waits for a frame.
        RunScript(*LuaEnvironment::LuaEnv(),
                  "local queue = QVFramework.Stagework.Instance.ThreadModule\n"
                  "queue:RunOnNextFrame(function() Test.Record('next frame') end)\n"
                  "queue:RunOnMainThread(function() Test.Record('at once') end)\n");
        // Comparing the whole journal also shows that 'next frame' has not run yet; the first
        // entry was written during launch.
        EXPECT_EQ((std::vector<std::string>{"Launch in LuaMain", "at once"}), test::Journal::lines);
        world.Frames(1);
        EXPECT_EQ(1u, test::Journal::Count("next frame"));
    });
}

}  // namespace
}  // namespace QV
