/*
 * Adds LuaBehaviour components to nodes and checks how their script is loaded, what is injected
 * and when its functions run. Scripts come by dotted module name, answered from the fixture's
 * `modules` table, or as text assets. AddComponent does the loading at once, so a test must fill
 * `modules` before calling AddByName. Failures reach the log as exceptions instead of the caller,
 * so LogCapture has to be in place before the action under test. An empty GetMetatable marks a
 * component whose script did not load.
 */
#include "frame/script/LuaBehaviour.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "frame/tests/script/ScriptComponentsFixture.h"

namespace QV::UIFramework {
namespace {

using testing_support::ScriptComponentsTest;

class LuaBehaviourTest : public ScriptComponentsTest {
  protected:
    // `vars` carries the variables to inject into the script object. The module named by
    // `filename` must already be in `modules`, since the script is required before this returns.
    LuaBehaviour* AddByName(const std::string& objectName, const std::string& filename,
                            VariableArray vars = {}) {
        engine::Node* node = engine::Node::Create(objectName);
        return node->AddComponent<LuaBehaviour>(
            ScriptReference(ScriptReferenceType::Filename, nullptr, filename), std::move(vars));
    }
    LuaBehaviour* AddByText(const std::string& objectName, const std::string& text) {
        // The script reference gets only a raw pointer, so the fixture keeps the asset owned for
        // the whole test.
        assets.push_back(std::make_shared<engine::Asset>("view", "text", text));
        engine::Node* node = engine::Node::Create(objectName);
        return node->AddComponent<LuaBehaviour>(
            ScriptReference(ScriptReferenceType::TextAsset, assets.back().get(), ""), VariableArray{});
    }
    std::vector<std::shared_ptr<engine::Asset>> assets;
};

TEST_F(LuaBehaviourTest, RequiresSystemThenTheClassAndRunsAwakeWithTheComponent) {
    modules["ui/shop/ShopView"] = R"(
        local ShopView = {}
        function ShopView.Awake(c) awakeWith = c end
        return ShopView)";
    LuaBehaviour* shop = AddByName("Shop", "ui.shop.ShopView");

    // The order matters: the system module is what supplies `kbrExtends`, which the class chunk
    // calls with the required class. The dots of the given name have become slashes.
    EXPECT_EQ((std::vector<std::string>{"Common/System", "ui/shop/ShopView"}), required);
    EXPECT_EQ(shop, Global<LuaBehaviour*>("awakeWith"));
    ASSERT_TRUE(shop->GetMetatable());
    EXPECT_EQ(shop, shop->GetMetatable().Get<LuaBehaviour*>("target"));  // built by kbrExtends(target, cls)
    // `target` is reachable from both the script object and the chunk's environment, and both lead
    // to the same component.
    EXPECT_EQ(shop, shop->ScriptEnv().Get<LuaBehaviour*>("target"));
}

TEST_F(LuaBehaviourTest, TextChunkRunsInItsOwnEnvironmentUnderTheObjectsChunkName) {
    // `leaked` is assigned without `local`. The write lands in this component's own environment,
    // so the shared globals stay clean, while reading `print` still falls through to them.
    LuaBehaviour* panel = AddByText("Panel", "leaked = 1; seen = print ~= nil; return {}");
    EXPECT_FALSE(Global<std::optional<int64_t>>("leaked"));
    EXPECT_EQ(1, panel->ScriptEnv().Get<int64_t>("leaked"));
    EXPECT_TRUE(panel->ScriptEnv().Get<bool>("seen"));  // globals are read through

    engine::LogCapture log;
    AddByText("Shop", "error('boom')");
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "[string \"LuaBehaviour(Shop)\"]:1: boom"));
}

TEST_F(LuaBehaviourTest, NamesWithQuotesOrLineBreaksAreRequiredVerbatim) {
    // These names would end a string literal or add a statement if they were pasted into Lua
    // source unescaped. `ran` staying unset shows that the text after the quote or line break was
    // not executed.
    const std::string names[] = {"ui.a\"b", "ui.x\nran = true --", "ui.y\"); ran = true; --"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string module = name;
        std::replace(module.begin(), module.end(), '.', '/');
        modules[module] = "return {}";
        // Forgets the modules of the previous round, so `back()` can only be the one asked for
        // now.
        required.clear();
        LuaBehaviour* b = AddByName("Shop", name);
        ASSERT_FALSE(required.empty());
        EXPECT_EQ(module, required.back());
        EXPECT_TRUE(b->GetMetatable());
        EXPECT_FALSE(Global<std::optional<bool>>("ran"));
    }
}

// The class chunk is one line: what fails in it is reported at line 1 of the object's chunk name.
TEST_F(LuaBehaviourTest, ClassChunkErrorsReportLineOne) {
    modules["ui/Plain"] = "return {}";
    struct Case {
        const char* filename;
        const char* system;  // the "Common/System" module
        const char* message;
    };
    // The first case fails because no such module is registered. The second finds its module, but
    // a system module that only returns true defines no `kbrExtends`, so the class chunk calls
    // nil.
    const Case cases[] = {
        {"ui.missing.Panel", testing_support::kSystemModule,
         "[string \"LuaBehaviour(Panel)\"]:1: module 'ui/missing/Panel' not found"},
        {"ui.Plain", "return true", "[string \"LuaBehaviour(Panel)\"]:1: attempt to call a nil value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        modules["Common/System"] = c.system;
        // Makes the next component load the system module again. With the cached entry or the old
        // `kbrExtends` left in place, the second case would succeed using what the first had
        // loaded.
        Env().DoString("package.loaded['Common/System'] = nil; kbrExtends = nil");
        engine::LogCapture log;
        LuaBehaviour* b = AddByName("Panel", c.filename);
        EXPECT_FALSE(b->GetMetatable());
        EXPECT_TRUE(log.Contains(engine::LogType::Exception, c.message));
    }
}

// `data` is the value in its encoded text form, not the value itself; the component decodes it
// according to `type`.
Variable Var(std::string name, VariableType type, std::string data) {
    Variable v;
    v.name = std::move(name);
    v.variableType = type;
    v.dataValue = std::move(data);
    return v;
}

TEST_F(LuaBehaviourTest, InjectsDecodedVariablesByTrimmedName) {
    // The class declares a table named `_auto_title`, which changes where the variable `title`
    // goes: its value is stored as `value` inside that table and `title` itself stays nil.
    modules["ui/Vars"] = "return {_auto_title = {}}";
    VariableArray vars;
    vars.variables = {
        Var(" hp ", VariableType::Integer, "/f///w=="),
        Var("   ", VariableType::Integer, "AQAAAA=="),
        Var("title", VariableType::String, "b2s="),
        Var("white", VariableType::Color, ""),
        Var("tint", VariableType::Color, "AACAPgAAAD8AAEA/AACAPw=="),
        Var("pos", VariableType::Vector3, "AACAPwAAAEAAAEBA"),
        Var("short", VariableType::Integer, "AQI="),
        Var("broken", VariableType::Float, "AAC@PwAA"),
        Var("flag", VariableType::Boolean, "AQ=="),
    };
    LuaBehaviour* b = AddByName("Vars", "ui.Vars", std::move(vars));
    const binding::LuaTable& o = b->GetMetatable();
    ASSERT_TRUE(o);
    EXPECT_EQ(-3, o.Get<int64_t>("hp"));
    // A name made only of spaces is empty after trimming, and its variable is skipped.
    EXPECT_FALSE(o.Get<std::optional<int64_t>>(""));
    EXPECT_FALSE(o.Get<std::optional<std::string>>("title"));
    EXPECT_EQ("ok", o.GetTable("_auto_title").Get<std::string>("value"));
    EXPECT_EQ(glm::vec4(1, 1, 1, 1), o.Get<glm::vec4>("white"));
    EXPECT_EQ(glm::vec4(0.25f, 0.5f, 0.75f, 1), o.Get<glm::vec4>("tint"));
    EXPECT_EQ(glm::vec3(1, 2, 3), o.Get<glm::vec3>("pos"));
    // Data that cannot be decoded as its type gives zero instead of failing the component: the
    // variables after it are still injected, as `flag` shows.
    EXPECT_EQ(0, o.Get<int64_t>("short"));
    EXPECT_EQ(0.0, o.Get<double>("broken"));
    EXPECT_TRUE(o.Get<bool>("flag"));
}

TEST_F(LuaBehaviourTest, UnknownVariableTypeFailsCreation) {
    modules["ui/Vars"] = "return {}";
    VariableArray vars;
    // A number outside the known types, forced in by the cast. Unlike bad data, it stops the
    // script from loading: the component exists but has no script object.
    vars.variables = {Var("x", static_cast<VariableType>(42), "")};
    engine::LogCapture log;
    LuaBehaviour* b = AddByName("Vars", "ui.Vars", std::move(vars));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "not supported"));
    EXPECT_FALSE(b->GetMetatable());
}

TEST_F(LuaBehaviourTest, ChunkWithTwoResultsLeavesItInertAndDestructionOnlyReleasesTheEnvironment) {
    // Weak keys let this table note a chunk's environment without keeping it alive, so it can
    // later tell whether anyone else still does.
    Env().DoString("envs = setmetatable({}, {__mode = 'k'})");
    engine::LogCapture log;
    LuaBehaviour* b = AddByText(
        "Panel",
        "envs[_ENV] = true; destroyed = false; return {Destroy = function() destroyed = true end}, 2");
    const auto lines = log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(engine::LogType::Exception, lines[0].type);
    EXPECT_TRUE(lines[0].text.ends_with("Exception: ")) << lines[0].text;  // the error's message is empty
    EXPECT_FALSE(b->GetMetatable());
    EXPECT_TRUE(b->ScriptEnv());

    engine::DestroyImmediate(b->GetNode());
    EXPECT_FALSE(Global<std::optional<bool>>("destroyed"));
    // After a full collection the weak table has an entry only if the destroyed component still
    // held its environment.
    Env().DoString("collectgarbage('collect'); envLeft = next(envs) ~= nil");
    EXPECT_FALSE(Global<bool>("envLeft"));
}

TEST_F(LuaBehaviourTest, StartErrorIsReportedAfterTheMomentOtherMomentsRaiseIntoTheEngine) {
    // Required modules run in the shared globals, so `order` is visible to the test. `Disable`
    // raises before writing anything and therefore never shows up in it.
    modules["ui/Moments"] = R"(
        local M = {}
        function M.Enable(c) order = (order or '') .. 'enable;' end
        function M.Start(c) order = (order or '') .. 'start;'; error('start failed') end
        function M.Disable(c) error('disable failed') end
        function M.Destroy(c) order = order .. 'destroy;' end
        return M)";
    engine::LogCapture log;
    LuaBehaviour* b = AddByName("Shop", "ui.Moments");
    // Start waits for the first frame. Its error is logged, yet the component counts as started,
    // so it is not retried.
    player.RunFrame(0.016);
    EXPECT_EQ("enable;start;", Global<std::string>("order"));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "start failed"));
    EXPECT_TRUE(b->HasStarted());

    b->GetNode()->SetActive(false);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "disable failed"));
    // The node is already inactive and its Disable has failed, but Destroy still runs.
    engine::DestroyImmediate(b->GetNode());
    EXPECT_EQ("enable;start;destroy;", Global<std::string>("order"));
}

}  // namespace
}  // namespace QV::UIFramework
