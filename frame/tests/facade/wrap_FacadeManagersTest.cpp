// The facade's fields give scripts the frame's managers themselves; a handle kept past UnInit reads
// destroyed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "binding/LuaStack.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Font.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"
#include "frame/pool/IResourceLoading.h"
#include "frame/presentation/LanguageManager.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

// Answers every load at once from a fixed set of assets.
class ImmediateLoading : public IResourceLoading {
  public:
    // Keyed by load path. The map shares ownership of its assets, so they stay loaded for as long
    // as the loader lives.
    std::map<std::string, engine::AssetPtr> assets;
    // The callback runs before LoadAsync returns, which is why scripts can assert on their
    // `loaded` and `changed` flags right after the call. An unknown path is answered with a null
    // asset rather than left waiting.
    void LoadAsync(const std::string& path, std::string_view, LoadCallback callback) override {
        const auto it = assets.find(path);
        callback(path, it == assets.end() ? nullptr : it->second);
    }
    void Unload(const std::string&) override {}
};

// One manager as scripts see it. The strings are pasted into a Lua chunk, so `use` has to end with
// a line break, while `member` is a single statement placed between "function(m)" and "end".
struct ManagerCase {
    const char* field;
    const char* use;     // runs with `m` the field's manager while the facade is up
    const char* member;  // a body of function(m) that uses the manager, tried after UnInit
};

// The chunks lean on the fixture: `prefab` is a script global, the display config knows id 7 but
// not 8, so 8 gives an empty path, and fonts/fallback can be loaded. The two InitTextFonts calls
// that run while the facade is up are the ones recorded in `configs`.
const ManagerCase kManagerCases[] = {
    {"ObjectPoolMgr",
     "local pool = m:CreatePool('bullets', 2, 4, prefab)\n"
     "assert(m:GetPool('bullets') == pool and pool.PoolSize == 2 and pool.PoolName == 'bullets')\n"
     "local bullet = m:Get('bullets'); assert(bullet ~= nil and not IsNull(bullet))\n"
     "m:Release('bullets', bullet)\n"
     "assert(not IsNull(m.PoolRootObject))\n",
     "return m:Get('bullets')"},
    {"ConfigAssetManager",
     "local loaded = false\n"
     "m:LoadDisplay(function() loaded = true end)\n"
     "assert(loaded and m:GetAssetPath(7) == 'ui/seven' and m:GetAssetPath(8) == '')\n",
     "return m:GetAssetPath(7)"},
    {"LanguageManager",
     "m:InitTextFonts({'en', 'fonts/en'})\n"
     "m:InitTextFonts()\n"
     "local changed = false\n"
     "m:ChangeFont({'fonts/fallback'}, function() changed = true end)\n"
     "assert(changed)\n",
     "m:InitTextFonts()"},
};

class FacadeManagersTest : public testing::Test {
  protected:
    // Loader, localization hook and script classes are all in place before a test runs its first
    // chunk, because the scripts call QVFacade.Init() themselves. A failed ASSERT here ends the
    // setup and the test body is skipped.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr));
        loading->assets["artsres/configs/display.json"] =
            std::make_shared<engine::Asset>("display", "text", R"([{"id": 7, "path": "ui/seven"}])");
        loading->assets["fonts/fallback"] = std::make_shared<engine::FontAsset>("fallback");
        IResourceLoading::Install(loading);
        LanguageManager::SetTextLocalizationInit(
            [this](const std::vector<std::string>* config, const LanguageManager::FontLoader&) {
                // A null config means that the script passed none. It is recorded as "built-in" so
                // that such a call leaves a visible entry to compare.
                configs.push_back(config != nullptr ? *config : std::vector<std::string>{"built-in"});
            });
        std::string error;
        prefab = engine::Template::Parse(R"({"name": "Bullet"})", "Bullet", &error);
        ASSERT_NE(nullptr, prefab) << error;
        RegisterFrameScriptClasses(env);
        env.Global().Set("prefab", prefab.get());
    }
    // UnInit comes first because a script that failed halfway may have left the facade up. The
    // hook and the loader are static and would outlive the fixture, and the hook's lambda holds
    // `this`, so both are taken out here.
    void TearDown() override {
        QVFacade::UnInit();
        LanguageManager::SetTextLocalizationInit({});
        IResourceLoading::Install(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }
    void Run(const std::string& chunk) { test::RunScript(env, chunk); }

    engine::Player player;
    std::shared_ptr<ImmediateLoading> loading = std::make_shared<ImmediateLoading>();
    std::vector<std::vector<std::string>> configs;
    std::shared_ptr<engine::Template> prefab;
    // Declared last, so the script environment is destroyed before the template and the player
    // that its values refer to.
    binding::LuaEnv env;
};

// Scripts never hold an engine::Template: a load answers a template asset or a node.
TEST_F(FacadeManagersTest, PoolsAreMadeFromWhatScriptsHold) {
    const auto asset =
        std::make_shared<engine::Asset>("ui/badge", "template", R"({"name": "Badge", "rect": {}})");
    const auto text = std::make_shared<engine::Asset>("notes", "text", "hello");
    // Scripts get these by raw pointer; the shared pointers above keep both assets alive until the
    // test ends.
    env.Global().Set("asset", asset.get());
    env.Global().Set("text", text.get());
    env.Global().Set("node", engine::Node::Create("Crate"));
    // The badge's template has a rect, and once released it sits under UIPoolRootObject. A pool of
    // size 0 can be made from nil, whereas a text asset must fail with an error that names it. The
    // `true` passed to find turns off Lua patterns, so the message is matched literally.
    Run("QV.QVFacade.Init()\n"
        "local m = QV.QVFacade.ObjectPoolMgr\n"
        "local badges = m:CreatePool('badges', 1, 4, asset)\n"
        "local crates = m:CreatePool('crates', 2, 4, node)\n"
        "assert(badges.PoolSize == 1 and crates.PoolSize == 2)\n"
        "local badge, crate = m:Get('badges'), m:Get('crates')\n"
        "assert(not IsNull(badge) and not IsNull(crate))\n"
        "assert(QV.GameObjectUtil.GetPathToRoot(badge) == 'Badge')\n"
        "assert(QV.GameObjectUtil.GetPathToRoot(crate) == 'Crate')\n"
        "m:Release('badges', badge)\n"
        "assert(QV.GameObjectUtil.GetPathToRoot(badge) == 'UIPoolRootObject/Badge', 'an interface object')\n"
        "assert(m:CreatePool('empty', 0, 4, nil).PoolSize == 0)\n"
        "local ok, err = pcall(m.CreatePool, m, 'texts', 1, 4, text)\n"
        "assert(not ok and err:find('template asset or node expected, got notes', 1, true), err)\n"
        "QV.QVFacade.UnInit()\n");
}

TEST_F(FacadeManagersTest, FieldsAreTheManagersAndKeptHandlesReadDestroyedAfterUnInit) {
    for (const ManagerCase& c : kManagerCases) {
        SCOPED_TRACE(c.field);
        const std::string field = std::string("QV.QVFacade.") + c.field;
        // For the first row `field` is QV.QVFacade.ObjectPoolMgr, and the chunk starts with Init
        // and "m = QV.QVFacade.ObjectPoolMgr". rawequal bypasses any __eq, so two reads must give
        // the very same handle. After UnInit the field is nil while the kept m reads destroyed,
        // and calling through it raises an error that pcall catches. A second Init must not bring
        // the old m back to life. m is a global shared by the rows, so it is cleared at the end.
        Run("QV.QVFacade.Init()\n"
            "m = " +
            field +
            "\n"
            "assert(m ~= nil and rawequal(m, " +
            field + "), 'one handle per manager')\n" + c.use +
            "QV.QVFacade.UnInit()\n"
            "assert(" +
            field +
            " == nil and IsNull(m))\n"
            "assert(tostring(m):find(': destroyed', 1, true), tostring(m))\n"
            "local ok, err = pcall(function(m) " +
            c.member +
            " end, m)\n"
            "assert(not ok and err:find('object destroyed', 1, true), err)\n"
            "QV.QVFacade.Init()\n"
            "assert(not IsNull(" +
            field + ") and " + field +
            " ~= m and IsNull(m), 'a new manager, a new handle')\n"
            "QV.QVFacade.UnInit()\n"
            "m = nil\n");
    }
    // Two entries over all rows: the explicit config, then the call without one. Neither the
    // failed call on the destroyed manager nor the second Init adds a third.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"en", "fonts/en"}, {"built-in"}}), configs);
}

}  // namespace
}  // namespace QV
