// Instance stacks of the recycling views and template preparation, on the real bundle.

#include "assets/pool/PoolRecyclable.h"

#include <gtest/gtest.h>

#include <vector>

#include "assets/pool/PrefabManager.h"
#include "assets/tests/resource/AssetsWorld.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace QV::test {
namespace {

// Two pools on separate nodes share one template, so the tests can show that each pool takes back
// just the instances it made. The node pointers are borrowed; fresh ones are made for every test.
class PoolRecyclableTest : public AssetsWorld {
  protected:
    void SetUp() override {
        AssetsWorld::SetUp();
        pool = engine::Node::Create("view")->AddComponent<PoolRecyclable>();
        other = engine::Node::Create("other")->AddComponent<PoolRecyclable>();
        cell = engine::Node::Create("cell");
        engine::Node::Create("label", cell);
        parent = engine::Node::Create("content");
    }
    PoolRecyclable* pool = nullptr;
    PoolRecyclable* other = nullptr;
    engine::Node* cell = nullptr;
    engine::Node* parent = nullptr;
};

TEST_F(PoolRecyclableTest, AGivenBackInstanceIsHandedOutAgainAsItWasHidden) {
    // Nothing is waiting yet, so the pool copies the template: the copy sits under `parent` at the
    // origin.
    engine::Node* made = pool->GetPoolsObj(cell, parent);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(parent, made->Parent());
    EXPECT_EQ(glm::vec3(0.0f), made->GetTransform().LocalPosition());
    EXPECT_FALSE(pool->HasObjInPool(cell));

    pool->SetPoolsObj(made);
    pool->SetPoolsObj(made);  // twice: still one waiting instance
    EXPECT_TRUE(pool->HasObjInPool(cell));
    EXPECT_TRUE(pool->HasItemsInPoolByInstance(made));
    EXPECT_FALSE(other->HasItemsInPoolByInstance(made)) << "another pool's instance";

    engine::Node* again = pool->GetPoolsObj(cell, parent);
    EXPECT_EQ(made, again);
    // A reused instance keeps the position it was hidden at, while a fresh copy starts at zero. A
    // view must therefore place every instance it gets and not rely on where it starts.
    EXPECT_EQ(PoolRecyclable::kHiddenPosition, again->GetTransform().LocalPosition());
    EXPECT_TRUE(again->ActiveSelf());
    EXPECT_FALSE(pool->HasObjInPool(cell)) << "given back twice, stacked once";
    // The stack held one instance and it is out again, so this call has to make another. A double
    // entry would hand the same node to two users.
    EXPECT_NE(again, pool->GetPoolsObj(cell, parent));

    other->SetPoolsObj(again);  // not made there: ignored
    EXPECT_FALSE(other->HasObjInPool(cell));
    EXPECT_EQ(nullptr, pool->GetPoolsObj(nullptr, parent));
}

TEST_F(PoolRecyclableTest, AnInstanceDestroyedWhileWaitingIsReplacedByAFreshCopy) {
    engine::Node* made = pool->GetPoolsObj(cell, parent);
    // The odd scale marks the old instance, so the scale of 1 below shows a new copy and not the
    // old node brought back.
    made->GetTransform().SetLocalScale(glm::vec3(3.0f));
    pool->SetPoolsObj(made);
    // The pool is not told of this, so its stack still lists the dead node and GetPoolsObj has to
    // pass over it.
    engine::DestroyImmediate(made);
    engine::Node* fresh = pool->GetPoolsObj(cell, parent);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(glm::vec3(0.0f), fresh->GetTransform().LocalPosition());
    EXPECT_EQ(glm::vec3(1.0f), fresh->GetTransform().LocalScale());
    EXPECT_EQ(parent, fresh->Parent());
}

// Prepared templates stay for the life of the process: the test runs in a fresh one.
class PrefabManagerTest : public AssetsWorld {};

TEST_F(PrefabManagerTest, PreparationsBeforeTheLoadShareItAndCount) {
    InFreshProcess([&] {
        std::vector<int> order;
        std::vector<engine::Object*> got;
        PrefabManager& prefabs = PrefabManager::Instance();
        // No frame runs in the loop, so the second and third requests find the entry of the first
        // still loading and wait on it. Each callback takes its own copy of `i`.
        for (int i = 0; i < 3; ++i)
            prefabs.PreparePrefab(kShop, [&, i](engine::Object* prefab) {
                order.push_back(i);
                got.push_back(prefab);
            });
        EXPECT_TRUE(order.empty());
        ASSERT_NE(nullptr, prefabs.Find(kShop));
        EXPECT_TRUE(prefabs.Find(kShop)->loading);
        Frame();
        // Waiting callbacks run in the order of the requests.
        EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
        ASSERT_NE(nullptr, got[0]);
        EXPECT_EQ(got[0], got[2]);
        // The count follows requests, not loads: three requests on one load hold three references,
        // and each needs its own ReleasePrefab.
        EXPECT_EQ(3, prefabs.Find(kShop)->referenceCount);

        // With the template loaded, the callback runs inside the call, so a caller must be ready
        // for it before PreparePrefab returns. The count still goes up, from 3 to 4.
        prefabs.PreparePrefab(kShop, [&](engine::Object* prefab) { got.push_back(prefab); });
        EXPECT_EQ(4u, got.size()) << "loaded: at once";
        EXPECT_EQ(4, prefabs.Find(kShop)->referenceCount);
        prefabs.ReleasePrefab(kShop);
        EXPECT_EQ(3, prefabs.Find(kShop)->referenceCount);

        engine::LogCapture log;
        prefabs.ReleasePrefab("assets/never/prepared.prefab");
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "Try to release a prefab but not in container"));

        // A failed load completes with null, and the counts go on.
        std::vector<engine::Object*> failed;
        prefabs.PreparePrefab("assets/ui/missing.prefab", [&](engine::Object* p) { failed.push_back(p); });
        Frame();
        ASSERT_EQ(1u, failed.size());
        EXPECT_EQ(nullptr, failed[0]);
        // The entry of a failed load stays and holds its reference, so a caller that got null has
        // a count to give back as well.
        EXPECT_EQ(1, prefabs.Find("assets/ui/missing.prefab")->referenceCount);
    });
}

}  // namespace
}  // namespace QV::test
