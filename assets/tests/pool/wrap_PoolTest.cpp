// Scripts drive the asset library's bound operations through a real interpreter, on the real bundle.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "assets/pool/PrefabManager.h"
#include "assets/tests/resource/AssetsWorld.h"
#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "frame/facade/QVFacade.h"
#include "frame/wrap_Frame.h"

namespace QV::test {
namespace {

// A test that preloads (routines on the application root, made once a process) or prepares templates (kept
// for the life of the process) runs in a fresh process.
class AssetsScriptTest : public AssetsWorld {
  protected:
    // The classes are bound before a test runs its first script; until then `QV` has none of the
    // names the scripts use.
    void SetUp() override {
        AssetsWorld::SetUp();
        RegisterFrameScriptClasses(env);
        RegisterAssetsScriptClasses(env);
    }
    // Converts a script global to a C++ type. A node that has been destroyed reads as null here,
    // even though the script variable still holds its handle.
    template <typename T>
    T Global(const char* name) {
        return env.Global().Get<T>(name);
    }
    // Each test has an interpreter of its own, so globals set by one test are not seen by the
    // next.
    binding::LuaEnv env;
};

TEST_F(AssetsScriptTest, ScriptsLoadInstantiateAndName) {
    // The callbacks store their results in globals because they run during the frame, after this
    // script has ended. The empty path is there to show that its callback does not run: `loads`
    // must end up with one entry.
    env.DoString(R"(
        local RM = QV.ResourceManager
        key = RM.BundleMissingKey
        name = RM.GetAssetName('ui/panels/Shop.prefab')
        loads = {}
        RM.LoadAsync('UI/Title.txt', engine.Type.TextAsset, function(path, asset) loads[#loads + 1] = path end)
        RM.LoadAsync('', engine.Type.TextAsset, function() loads[#loads + 1] = 'empty' end)
        RM.LoadAsyncAndInstaniate('ui/panels/Shop.prefab', function(path, copy) first = copy end)
        RM.LoadAsyncAndInstaniate('ui/panels/Shop.prefab', function(path, copy) second = copy end)
    )");
    Frame();
    EXPECT_EQ("BundleMissingKey", Global<std::string>("key"));
    EXPECT_EQ("Shop", Global<std::string>("name"));
    // Both instantiate requests were made before the frame, and their callbacks receive the same
    // object, not a copy each.
    env.DoString(R"(
        count = #loads
        firstPath = loads[1]
        same = first ~= nil and first == second
        text = QV.ResourceManager.LoadSync('ui/title.txt', engine.Type.TextAsset) ~= nil
        QV.ResourceManager.Unload('ui/title.txt')
    )");
    EXPECT_EQ(1, Global<int>("count"));
    // The callback gets the normalised path, not the one requested: 'UI/Title.txt' comes back in
    // lower case with the assets folder in front.
    EXPECT_EQ(kTitle, Global<std::string>("firstPath"));
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_TRUE(Global<bool>("text"));
}

TEST_F(AssetsScriptTest, ScriptsPreloadMakeAndGiveBackInstances) {
    InFreshProcess([&] {
        // The table holds the fields of a PreloadConfig; type 1 has a pool built, which is looked
        // up below. The trailing arguments are no progress callback and a frame gap of 0, so the
        // entry starts within the call.
        env.DoString(R"(
            local P = QV.ResourcePrealoder
            P.LoadConfig({{path = 'assets/ui/panels/shop.prefab', type = 1, count = 2, max = 4}},
                         function() done = true end, nil, 0)
        )");
        Frame();
        // `made` goes back to the pool at once. `late` is still out when the script ends, since
        // even a delay of 0 waits for a pass.
        env.DoString(R"(
            local P = QV.ResourcePrealoder
            made = P.CreateGameObject('assets/ui/panels/shop.prefab')
            underRoot = made ~= nil
            P.DestroyObject(made)
            late = P.CreateGameObject('assets/ui/panels/shop.prefab')
            P.DelayDestroy(late, 0)
            rootName = P.Resroot ~= nil
        )");
        EXPECT_TRUE(Global<bool>("done"));
        EXPECT_TRUE(Global<bool>("underRoot"));
        EXPECT_TRUE(Global<bool>("rootName"));
        auto* late = Global<engine::Node*>("late");
        ASSERT_NE(nullptr, late);
        const auto pool = ObjectPoolManager::Instance()->GetPool(kShop);
        ASSERT_TRUE(pool);
        // Counted while `late` is out, so its return must raise the number by exactly one.
        const size_t waiting = pool->AvailableObjects().size();
        Frame();  // a delay of 0 frames: given back in the next pass
        EXPECT_EQ(waiting + 1, pool->AvailableObjects().size());
    });
}

TEST_F(AssetsScriptTest, ScriptsPrepareTemplatesAndInstantiateWithPlacement) {
    InFreshProcess([&] {
        engine::Node* parent = engine::Node::Create("holder");
        env.Global().Set("holder", parent);
        engine::Node* loose = engine::Node::Create("loose");
        env.Global().Set("loose", loose);
        // A Ref turns false once its node is destroyed, so it can be tested afterwards where the
        // raw pointer could not.
        const engine::Ref<engine::Node> looseRef(loose);
        // A value that is not a path, such as 42, is passed straight to the callback. In the loop
        // each closure has its own `i`, as Lua makes a new variable for every pass, so `order`
        // records which request was answered.
        env.DoString(R"(
            local L = QV.PrefabManagerLua
            L.PreparePrefab(42, function(v) number = v end)
            order = {}
            for i = 1, 3 do L.PreparePrefab('assets/ui/panels/shop.prefab', function(p) order[#order + 1] = i; prepared = p end) end
            L.InstantiateWithPara('assets/fx/crate.prefab', {parent = holder, position = {1, 2, 3}}, function(i) placed = i end)
            L.Instantiate('assets/fx/crate.prefab', function(i) plain = i end)
            L.LoadPrefab('assets/fx/crate.prefab', function(t) template = t end)
            L.ReleaseInstance(loose)
        )");
        EXPECT_EQ(42, Global<int>("number")) << "handed back at once";
        Frame();
        env.DoString("orderText = table.concat(order, ',')");
        EXPECT_EQ("1,2,3", Global<std::string>("orderText"));
        // Three script requests hold three references, just as requests from C++ do.
        EXPECT_EQ(3, PrefabManager::Instance().Find(kShop)->referenceCount);
        auto* placed = Global<engine::Node*>("placed");
        ASSERT_NE(nullptr, placed);
        EXPECT_EQ(parent, placed->Parent());
        EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), placed->GetTransform().Position());
        auto* plain = Global<engine::Node*>("plain");
        ASSERT_NE(nullptr, plain);
        // Without a placement table the instance has no parent, whereas the one placed above hangs
        // under `holder`.
        EXPECT_EQ(nullptr, plain->Parent());
        EXPECT_NE(nullptr, Global<engine::Object*>("template"));
        // The reset takes effect within the call, so it is checked straight away; the release is
        // checked after a frame.
        env.DoString(
            "QV.PrefabManagerLua.ResetTransformInfo(placed); QV.PrefabManagerLua.ReleaseInstance(plain)");
        EXPECT_EQ(glm::vec3(0.0f), placed->GetTransform().LocalPosition());
        Frame();
        EXPECT_FALSE(looseRef) << "not an addressable instance: destroyed";
        // The script variable was not cleared. It reads as null because the node behind it is
        // gone.
        EXPECT_EQ(nullptr, Global<engine::Node*>("plain"));
    });
}

// One row per manager field of QVFacade. The strings are pieces of Lua run at different stages,
// all in one interpreter, so globals set in `start` are there for `check`.
struct ManagerCase {
    const char* field;
    const char* start;   // with `m` the field's manager, before a frame passes
    const char* check;   // after that frame
    const char* member;  // a body of function(m) that uses the manager, tried after UnInit
};

// In the second row `made` stays out over the frame and `check` gives it back, while its child is
// given back by the delayed pass. Asserts inside the scripts carry the expectations.
const ManagerCase kManagerCases[] = {
    {"ResMgr", "m:LoadAsync('UI/Title.txt', engine.Type.TextAsset, function(path, asset) loaded = path end)",
     "assert(loaded == 'assets/ui/title.txt', tostring(loaded))\n"
     "assert(m:LoadSync('ui/title.txt', engine.Type.TextAsset) ~= nil); m:Unload('ui/title.txt')\n"
     "assert(m:GetAssetPath('UI/X.png') == 'assets/ui/x.png')\n"
     "assert(m:GetAssetName('ui/panels/Shop.prefab') == 'Shop')\n"
     "assert(QV.ResourceManager.GetObject('ui/title.txt') == m:GetObject('ui/title.txt'))",
     "m:LoadAsync('UI/Title.txt', engine.Type.TextAsset, function() end)"},
    {"ResPreloader",
     "made = m:CreateGameObject('assets/ui/panels/shop.prefab')\n"
     "m:DelayDestroy(m:CreateGameObjectToParent('assets/ui/panels/shop.prefab', made), 0)",
     "assert(made ~= nil and m.Resroot ~= nil and m.Resroot == QV.ResourcePrealoder.Resroot)\n"
     "m:DestroyObject(made)",
     "return m:CreateGameObject('assets/ui/panels/shop.prefab')"},
};

TEST_F(AssetsScriptTest, FacadeFieldsAreTheManagersAndKeptHandlesReadDestroyedAfterUnInit) {
    // Both rows run in one process, so the Init at the end of a pass supplies the managers for the
    // next.
    for (const ManagerCase& c : kManagerCases) {
        SCOPED_TRACE(c.field);
        const std::string field = std::string("QV.QVFacade.") + c.field;
        // rawequal goes past any equality metamethod: reading the field twice must give the very
        // same script object, not two handles that compare equal.
        env.DoString("m = " + field + "\nassert(m ~= nil and rawequal(m, " + field + "))\n" + c.start);
        Frame();
        env.DoString(c.check);

        QVFacade::UnInit();
        // After UnInit the field reads nil, but the handle kept in `m` is a dead object and not
        // nil, so scripts have to test it with IsNull. Using it raises an error that pcall
        // catches; find is told to match plain text, not a pattern.
        env.DoString("assert(" + field +
                     " == nil and IsNull(m), 'gone')\n"
                     "local ok, err = pcall(function(m) " +
                     c.member +
                     " end, m)\n"
                     "assert(not ok and err:find('object destroyed', 1, true), err)");
        QVFacade::Init();
        // Init makes a new manager and the old handle stays dead, so a script has to read the
        // field again. Clearing `m` keeps the dead handle out of the next row.
        env.DoString("assert(not IsNull(" + field + ") and IsNull(m), 'replaced')\nm = nil");
    }
}

}  // namespace
}  // namespace QV::test
