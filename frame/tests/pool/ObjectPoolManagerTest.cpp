#include "frame/pool/ObjectPoolManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/pool/ConfigAssetManager.h"
#include "frame/pool/IResourceLoading.h"

namespace QV {
namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A parse failure is
// therefore reported with the parser's message, and the caller receives null.
std::shared_ptr<engine::Template> ParseTemplate(const char* json, const char* name) {
    std::string error;
    auto t = engine::Template::Parse(json, name, &error);
    EXPECT_NE(t, nullptr) << error;
    return t;
}

class ObjectPoolManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        manager = ObjectPoolManager::Create();
        manager->Init();
        // The "rect" key is what makes instances of this template interface nodes, parked under
        // the UI root; the Bullet template has none and goes to the other root.
        rectTemplate = ParseTemplate(
            R"({"name": "Cell", "rect": {}, "children": [{"name": "Icon", "rect": {}}]})", "Cell");
        plainTemplate = ParseTemplate(R"({"name": "Bullet", "position": [1, 2, 3]})", "Bullet");
    }
    void TearDown() override {
        // Some tests destroy the manager themselves, and one also drops the pointer; Instance() is
        // null by then, which keeps this from destroying twice or going through an empty pointer.
        if (ObjectPoolManager::Instance() != nullptr) manager->Destroy();
        engine::Log::SetConsoleEnabled(true);
    }
    static int ActiveChildren(const engine::Node* node) {
        int n = 0;
        for (const engine::Node* c : node->Children()) n += c->ActiveSelf() ? 1 : 0;
        return n;
    }

    // Declared first, so it is destroyed last, after the manager and the templates.
    engine::Player player;
    engine::LogCapture log;
    std::shared_ptr<ObjectPoolManager> manager;
    std::shared_ptr<engine::Template> rectTemplate;
    std::shared_ptr<engine::Template> plainTemplate;
};

TEST_F(ObjectPoolManagerTest, CreatePoolParksInstancesUnderTheRootOfTheirKind) {
    manager->CreatePool("cells", 3, 5, rectTemplate.get());
    manager->CreatePool("bullets", 1, 5, plainTemplate.get());

    engine::Node* uiRoot = manager->UIPoolRootObject();
    engine::Node* sceneRoot = manager->PoolRootObject();
    EXPECT_EQ("UIPoolRootObject", uiRoot->Name());
    EXPECT_NE(nullptr, engine::RectTransform::Of(uiRoot));
    EXPECT_EQ("ObjectPools", sceneRoot->Name());
    for (engine::Node* root : {uiRoot, sceneRoot}) {
        // The one-argument vec3 sets all three axes, so the roots sit at (10000, 10000, 10000).
        EXPECT_EQ(glm::vec3(10000.0f), root->GetTransform().LocalPosition());
        EXPECT_TRUE(root->SurvivesSceneLoads());
    }
    // The count equals the initial size, 3; the other number, 5, is the limit on parked instances
    // and creates nothing in advance.
    ASSERT_EQ(3u, uiRoot->Children().size());
    for (const engine::Node* cell : uiRoot->Children()) {
        EXPECT_EQ("Cell", cell->Name());
        EXPECT_FALSE(cell->ActiveSelf());
    }
    ASSERT_EQ(1u, sceneRoot->Children().size());
    EXPECT_EQ("Bullet", sceneRoot->Children()[0]->Name());
}

// What a load hands scripts: a template asset (parsed on first use) or a live node, copied as it is.
TEST_F(ObjectPoolManagerTest, PoolsAreMadeFromTemplateAssetsAndLiveNodesToo) {
    const auto cellAsset = std::make_shared<engine::Asset>(
        "ui/cell", "template", R"({"name": "Cell", "rect": {}, "children": [{"name": "Icon"}]})");
    const auto bulletAsset =
        std::make_shared<engine::Asset>("fx/bullet", "template", R"({"name": "Bullet"})");
    engine::Node* liveCell = engine::RectTransform::CreateNode("LiveCell");
    engine::RectTransform::CreateNode("Icon", liveCell);
    engine::Node* liveBullet = engine::Node::Create("LiveBullet");
    struct Case {
        const char* pool;
        engine::Object* prefab;
        bool interface;
        const char* name;
    };
    // Each source kind appears once with a rectangle and once without, since the root is chosen by
    // the rectangle and not by whether the source is an asset or a node.
    const Case cases[] = {
        {"asset cells", cellAsset.get(), true, "Cell"},
        {"asset bullets", bulletAsset.get(), false, "Bullet"},
        {"live cells", liveCell, true, "LiveCell"},
        {"live bullets", liveBullet, false, "LiveBullet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        ASSERT_TRUE(GameObjectPool::IsTemplate(c.prefab));
        auto pool = manager->CreatePool(c.pool, 2, 5, c.prefab);
        ASSERT_EQ(2u, pool->AvailableObjects().size());
        for (const auto& parked : pool->AvailableObjects()) {
            EXPECT_EQ(c.name, parked->Name());
            EXPECT_FALSE(parked->ActiveSelf());
            EXPECT_EQ(c.interface ? manager->UIPoolRootObject() : manager->PoolRootObject(),
                      parked->Parent());
            EXPECT_EQ(c.interface, engine::RectTransform::Of(parked.Get()) != nullptr);
        }
        engine::Node* handed = manager->Get(c.pool);
        ASSERT_NE(nullptr, handed);
        EXPECT_TRUE(handed->ActiveSelf());
    }
    // Two copies were parked and one handed out, so one is left; its single child shows that a
    // live node is copied together with its children.
    EXPECT_EQ(1u, manager->GetPool("live cells")->AvailableObjects().front()->Children().size());
    EXPECT_TRUE(liveCell->ActiveSelf()) << "the original is left as it is";

    // This is an Asset like the cell and bullet ones, so being an asset is not enough: its kind
    // must be a template.
    const auto text = std::make_shared<engine::Asset>("notes", "text", "hello");
    EXPECT_FALSE(GameObjectPool::IsTemplate(text.get()));
    EXPECT_FALSE(GameObjectPool::IsTemplate(nullptr));
}

TEST_F(ObjectPoolManagerTest, GetHandsOutTheLastParkedAndMakesMoreWhenEmpty) {
    auto pool = manager->CreatePool("cells", 2, 5, rectTemplate.get());
    engine::Node* parent = engine::RectTransform::CreateNode("Panel");
    // Read before any Get, because Get takes from the back of the list and this node would be gone
    // from it.
    engine::Node* lastParked = pool->AvailableObjects().back().Get();

    engine::Node* first = manager->Get("cells", parent);
    EXPECT_EQ(lastParked, first);
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_EQ(parent, first->Parent());
    manager->Get("cells", parent);
    engine::Node* made = manager->Get("cells", parent);  // the pool is empty now
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("Cell", made->Name());
    EXPECT_TRUE(made->ActiveSelf());
    EXPECT_EQ(parent, made->Parent());
    EXPECT_TRUE(pool->AvailableObjects().empty());

    engine::Node* loose = manager->Get("cells");  // no parent: at the scene root
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(nullptr, loose->Parent());
    EXPECT_TRUE(loose->ActiveSelf());

    // Instances made on demand are parked like the initial ones: deactivated and moved from the
    // panel to the pool root.
    manager->Release("cells", made);
    EXPECT_FALSE(made->ActiveSelf());
    EXPECT_EQ(manager->UIPoolRootObject(), made->Parent());
}

TEST_F(ObjectPoolManagerTest, ReturnsBeyondTheLimitOrTwiceAreNotParked) {
    // Nothing is made up front and at most one instance may be parked, so both Gets below create a
    // node and the second return finds the pool full.
    auto pool = manager->CreatePool("cells", 0, 1, rectTemplate.get());
    engine::Node* a = manager->Get("cells");
    engine::Node* b = manager->Get("cells");
    engine::Ref<engine::Node> refB = b;

    manager->Release("cells", a);
    manager->Release("cells", a);  // twice: would later be handed out twice
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "is already in pool cells"));
    EXPECT_EQ(1u, pool->AvailableObjects().size());
    manager->Release("cells", b);  // full: destroyed
    // Destruction is checked after a frame has run; refB then reads as empty because a Ref does
    // not keep its node alive.
    player.RunFrame(0.016);
    EXPECT_FALSE(refB);
    // The pool holds a single entry for a, so the first Get returns it and the next has to make a
    // new node. A duplicate entry would give two users the same node.
    EXPECT_EQ(a, manager->Get("cells"));
    EXPECT_NE(a, manager->Get("cells"));
}

TEST_F(ObjectPoolManagerTest, WrongOrUnknownNamesOnlyLog) {
    auto pool = manager->CreatePool("cells", 0, 5, rectTemplate.get());
    engine::Node* parent = engine::Node::Create("Holder");
    engine::Node* obj = manager->Get("cells", parent);

    // Recycle is called on the pool directly, with a name that isn't its own; the object must stay
    // active and under its parent, not be half returned.
    pool->Recycle("other", obj);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Trying to add object to incorrect pool cells "));
    EXPECT_TRUE(obj->ActiveSelf());
    EXPECT_EQ(parent, obj->Parent());

    EXPECT_EQ(nullptr, manager->Get("nope"));
    EXPECT_EQ(nullptr, manager->Get("nope", parent));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[ObjectPoolManager Get] Invalid pool name specified: nope"));
    // An unknown pool name leaves the object with its user: it is neither deactivated nor
    // destroyed.
    manager->Release("nope", obj);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "[ObjectPoolManager Release] No pool available with name: nope"));
    EXPECT_TRUE(obj->ActiveSelf());
}

TEST_F(ObjectPoolManagerTest, ReplacedPoolKeepsItsInstancesAndDestroyTakesBothRoots) {
    auto first = manager->CreatePool("cells", 2, 5, rectTemplate.get());
    auto second = manager->CreatePool("cells", 1, 5, rectTemplate.get());
    EXPECT_EQ(second, manager->GetPool("cells"));
    // Two parked by the first pool plus one by the second: replacing a pool under the same name
    // does not remove the instances already parked.
    EXPECT_EQ(3u, manager->UIPoolRootObject()->Children().size());

    // Held as Refs, since raw pointers could not tell whether the roots were destroyed.
    engine::Ref<engine::Node> uiRoot = manager->UIPoolRootObject();
    engine::Ref<engine::Node> sceneRoot = manager->PoolRootObject();
    manager->Destroy();
    player.RunFrame(0.016);
    EXPECT_FALSE(uiRoot);
    EXPECT_FALSE(sceneRoot);
    EXPECT_EQ(nullptr, ObjectPoolManager::Instance());
}

// Loads served from a map of path to text; completions wait for Complete().
class FakeLoading : public IResourceLoading {
  public:
    // Completes nothing by itself: the request is noted as "path:type" and the callback kept, so a
    // test decides when the answer comes.
    void LoadAsync(const std::string& path, std::string_view typeName, LoadCallback callback) override {
        loads.push_back(path + ":" + std::string(typeName));
        pending.emplace_back(path, std::move(callback));
    }
    void Unload(const std::string& path) override { unloads.push_back(path); }
    // Answers every waiting load with the same text, or with a null asset when text is null, which
    // stands for a failed load. Clearing the list afterwards keeps a later Complete from answering
    // the same request again.
    void Complete(const std::string* text) {
        for (auto& [path, callback] : pending)
            callback(path, text ? std::make_shared<engine::Asset>("display", "text", *text) : nullptr);
        pending.clear();
    }

    std::vector<std::string> loads;
    std::vector<std::string> unloads;
    std::vector<std::pair<std::string, LoadCallback>> pending;
};

// The loader is installed before the manager is created and taken out after it is destroyed, so
// the manager has a loader for its whole life.
class ConfigAssetManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        IResourceLoading::Install(loading);
        manager = ConfigAssetManager::Create();
    }
    void TearDown() override {
        if (ConfigAssetManager::Instance() != nullptr) manager->Destroy();
        IResourceLoading::Install(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }

    engine::LogCapture log;
    std::shared_ptr<FakeLoading> loading = std::make_shared<FakeLoading>();
    std::shared_ptr<ConfigAssetManager> manager;
};

TEST_F(ConfigAssetManagerTest, LoadDisplayFillsTheTableLaterRowsWinThenUnloads) {
    int called = 0;
    manager->LoadDisplay([&] {
        ++called;
        EXPECT_TRUE(loading->unloads.empty());  // the callback comes before the unload
    });
    EXPECT_EQ(0, called);
    // Id 3 appears twice and the later row wins, so it maps to "y"; id 4 has no row and gives an
    // empty path.
    const std::string text = R"([{"id":3,"path":"x"},{"id":3,"path":"y"},{"id":7,"path":"z"}])";
    loading->Complete(&text);
    EXPECT_EQ(1, called);
    EXPECT_EQ((std::vector<std::string>{"artsres/configs/display.json:text"}), loading->loads);
    EXPECT_EQ((std::vector<std::string>{"artsres/configs/display.json"}), loading->unloads);
    EXPECT_EQ("y", manager->GetAssetPath(3));
    EXPECT_EQ("", manager->GetAssetPath(4));

    // A null callback is accepted; the rows are still read. This load overwrites id 3 with "w" and
    // leaves id 7 at "z", so loads merge into the table and don't replace it.
    manager->LoadDisplay(nullptr);
    const std::string more = R"([{"id":3,"path":"w"}])";
    loading->Complete(&more);
    EXPECT_EQ("w", manager->GetAssetPath(3));
    EXPECT_EQ("z", manager->GetAssetPath(7));  // rows of the earlier load stay
}

TEST_F(ConfigAssetManagerTest, MissingFileWarnsCallsBackAndUnloads) {
    int called = 0;
    manager->LoadDisplay([&] { ++called; });
    // A null asset is the failure answer: the caller is still called back once, so it isn't left
    // waiting, and the path is unloaded as after a successful load.
    loading->Complete(nullptr);
    EXPECT_EQ(1, called);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "不存在配置文件[display.json]"));
    EXPECT_EQ(1u, loading->unloads.size());
}

TEST_F(ConfigAssetManagerTest, CompletionAfterDestroyTouchesNothing) {
    int called = 0;
    manager->LoadDisplay([&] { ++called; });
    manager->Destroy();
    // The loader still holds the completion callback while the fixture's pointer is gone.
    // Completing now must not depend on a living manager, yet the caller still gets its one call.
    manager.reset();
    const std::string text = R"([{"id":1,"path":"a"}])";
    loading->Complete(&text);
    EXPECT_EQ(1, called);
}

}  // namespace
}  // namespace QV
