/*
 * Checks how a Lua module name becomes a file: LuaLoaderPath builds the path text, and
 * LuaEditorLoader tries several project folders and returns the bytes of the first match. The
 * loader tests write small files into a temporary project whose contents name their folder, so the
 * returned bytes show which place won. The last test checks which fields a ScriptReference keeps
 * when its serialization hooks run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/content/Application.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "frame/script/LuaEditorLoader.h"
#include "frame/script/LuaLoaderPath.h"
#include "frame/script/ScriptReference.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

TEST(LuaLoaderPathTest, PrefixGetsSlashesAndOneTrailingSlash) {
    struct Case {
        const char* prefix;
        const char* expected;
    };
    // Backslashes become slashes first and the end is checked after that, so "a\b\" gives "a/b/"
    // without a doubled slash. An empty prefix still gets its slash and becomes "/".
    const Case cases[] = {
        {"C:\\dev\\lua", "C:/dev/lua/"},
        {"", "/"},
        {"Assets/artsres/luabytes", "Assets/artsres/luabytes/"},
        {"Assets/artsres/luabytes/", "Assets/artsres/luabytes/"},
        {"a\\b\\", "a/b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(c.expected, LuaLoaderPath(c.prefix, ".lua").Prefix());
    }
}

TEST(LuaLoaderPathTest, FullnameLowerCasesTheNameOnly) {
    const LuaLoaderPath path("Assets/Lua", ".Lua.Bytes");
    // The prefix and the suffix keep their capitals while App/UI/Login is lower-cased. Dots in a
    // name stay dots; they are not turned into folders.
    EXPECT_EQ("Assets/Lua/app/ui/login.Lua.Bytes", path.GetFullname("App/UI/Login"));
    EXPECT_EQ("Assets/Lua/app.ui.login.Lua.Bytes", path.GetFullname("app.ui.login"));
}

// Points the application at a fresh temporary project for each test, so the loader searches the
// files that the test itself wrote.
class LuaEditorLoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(engine::Application::Configure(project.Path(), project.Path() / "data", {}));
    }
    std::optional<std::string> Load(LuaEditorLoader& loader, std::string name) { return loader.Load(name); }

    testsupport::TempFolder project;
};

TEST_F(LuaEditorLoaderTest, FirstExistingFileInSearchOrderWins) {
    project.Write("lua/app/ui/login.lua", "app");
    project.Write("Scripts/Editor/Lua/tool.lua", "editor");
    project.Write("b/LuaScript/shared.lua", "b");
    project.Write("a/deep/LuaScript/shared.lua", "a-deep");  // name order: a/ before b/
    project.Write("artsres/luabytes/packed.lua.bytes", "bytes");
    project.Write("lua/configs/items.lua", "configs");
    LuaEditorLoader loader;
    struct Case {
        const char* name;
        const char* bytes;
    };
    // UI/Login is found as lua/app/ui/login.lua, so the name is lower-cased and lua/app is one of
    // the searched folders. The packed case shows that the .lua.bytes ending is tried too.
    const Case cases[] = {
        {"UI/Login", "app"},  {"items", "configs"}, {"tool", "editor"},
        {"shared", "a-deep"}, {"packed", "bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, Load(loader, c.name).value_or("<none>"));
    }
    // The same loader returned the lua/app file for this name before. The new file directly under
    // lua now wins, so that folder ranks higher and the earlier result was not kept.
    project.Write("lua/ui/login.lua", "root");  // files are looked up at each load
    EXPECT_EQ("root", Load(loader, "ui/login").value_or("<none>"));
}

TEST_F(LuaEditorLoaderTest, MissingAndOutsideNamesAreLoggedAndTheDebuggerModuleIsLeftToOthers) {
    // This file lies one level above the lua folder, so "../secret" would reach it if the name
    // were simply joined to that folder.
    project.Write("secret.lua", "outside");
    LuaEditorLoader loader;
    engine::LogCapture log;
    EXPECT_FALSE(Load(loader, "emmy_core"));
    // Checked before the other loads, because those write errors to the same capture.
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(Load(loader, "nope"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "[EditorLuaLoader:Load] Error! Lua is missing, luaScriptPath: nope"));
    EXPECT_FALSE(Load(loader, "../secret"));
    EXPECT_TRUE(log.Contains("luaScriptPath: ../secret"));
}

TEST(ScriptReferenceTest, ClearKeepsOnlyWhatTheTypeUses) {
    using UIFramework::ScriptReference;
    using UIFramework::ScriptReferenceType;
    engine::Asset text("login", "text", "return {}");
    struct Case {
        ScriptReferenceType type;
        bool keepsText;
        bool keepsFilename;
    };
    // ManualName keeps both fields; the other two types keep the one they load from and drop the
    // other.
    const Case cases[] = {
        {ScriptReferenceType::TextAsset, true, false},
        {ScriptReferenceType::ManualName, true, true},
        {ScriptReferenceType::Filename, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ScriptReference saved(c.type, &text, "ui/login");
        saved.OnBeforeSerialize();
        EXPECT_EQ(c.keepsText, saved.Text() == &text);
        EXPECT_EQ(c.keepsFilename, saved.Filename() == "ui/login");
        // A second object is needed because OnBeforeSerialize may already have cleared fields of
        // the first, which would hide what OnAfterDeserialize does.
        ScriptReference loaded(c.type, &text, "ui/login");
        loaded.OnAfterDeserialize();
        EXPECT_EQ(c.keepsText, static_cast<bool>(loaded.Text()));
        EXPECT_EQ(c.keepsFilename, !loaded.Filename().empty());
    }
}

}  // namespace
}  // namespace QV
