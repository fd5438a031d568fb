/*
 * Drives AssetsManager's loading, instantiating, cancelling and completing calls against a fake
 * provider and checks which callbacks run, in what order and with what object. A test usually
 * registers a key with Add, puts an asset behind it with Give, makes requests and then calls
 * Frame, which runs the queued work and the late step where queued asset results are handed out.
 * Requests are known by integer ids, so many checks ask what an id still does after its request
 * was delivered, cancelled or completed by hand. The last tests cover the pending-id set, the key
 * parser and the validity checks without making a request.
 */
#include "assets/assetstools/AssetsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/assetstools/detail/ResultDelivery.h"
#include "assets/tests/assetstools/AssetsToolsFixture.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"

namespace QV::Asset {
namespace {

using engine::LogType;

// Runs during static initialisation, so googletest knows the environment before the first test
// starts and sets the frame loop up once. Googletest owns the object; the pointer exists to give
// the registration call a place to run.
[[maybe_unused]] testing::Environment* const kLoop = testing::AddGlobalTestEnvironment(new test::FrameLoop);

constexpr const char* kCrate = R"({"name": "Crate"})";

class Host : public engine::Component {};

// Adds to the shared fixture a check that the manager exists and the removal of an error handler a
// test may have installed. Provider and locator are new for each test, but the manager lives on
// between tests, so tests compare ids with one another and not with fixed starting numbers.
class AssetsManagerTest : public test::AssetsToolsTest {
  protected:
    void SetUp() override {
        AssetsToolsTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // instance without checking it again.
        ASSERT_NE(nullptr, AssetsManager::Instance());
    }
    void TearDown() override {
        // A handler set by a test can refer to locals of its body, which are gone by now. It is
        // cleared first so that nothing the base class tears down can still call it.
        engine::TaskErrors::SetUnobservedHandler({});
        AssetsToolsTest::TearDown();
    }
    Host* NewHost() { return engine::Node::Create("host")->AddComponent<Host>(); }
};

// Ids come from a counter that cancelling does not turn back: with first = n, second is n + 1, and
// after n is cancelled the third request gets n + 2, not n.
TEST_F(AssetsManagerTest, IdsCountUpAndACancelledIdIsNeverHandedOutAgain) {
    Add("a");
    Give("a");
    const int64_t first = AssetsManager::LoadAssetAsync("a", [](engine::Object*) {});
    const int64_t second = AssetsManager::LoadAssetAsync("a", [](engine::Object*) {});
    EXPECT_EQ(first + 1, second);
    AssetsManager::CancelLoad(first);
    const int64_t third = AssetsManager::LoadAssetAsync("a", [](engine::Object*) {});
    EXPECT_EQ(second + 1, third);
    Frame();
}

// An id can stop being pending in two ways here, by delivery and by completion on the spot, and
// the third id tried was not issued by this test. Each must give the same warning and leave the
// one request that is still pending alone.
TEST_F(AssetsManagerTest, CancellingAnIdThatIsNotPendingWarnsAndChangesNothing) {
    Add("a");
    Give("a");
    const int64_t delivered = AssetsManager::LoadAssetAsync("a", [](engine::Object*) {});
    Frame();
    const int64_t completed = AssetsManager::LoadAssetAsync("a", [](engine::Object*) {});
    // Completing takes the request out of the pending ones at once, without a frame, so cancelling
    // this id later has nothing to find.
    ASSERT_NE(nullptr, AssetsManager::CompleteAsyncLoad(completed));
    int pendingCalls = 0;
    const int64_t pending = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++pendingCalls; });

    for (const int64_t id : {delivered, completed, int64_t{987654}}) {
        SCOPED_TRACE(id);
        // A new capture per id, so that a warning logged for an earlier id cannot satisfy the
        // check for this one.
        engine::LogCapture log;
        AssetsManager::CancelLoad(id);
        EXPECT_TRUE(log.Contains(LogType::Warning, "Try to cancel a non exist handle " + std::to_string(id)));
    }
    EXPECT_TRUE(AssetsManager::IsLoading(pending));
    Frame();
    EXPECT_EQ(1, pendingCalls);
}

// Both requests are cancelled before a frame has run. The callbacks must stay silent, and what was
// loaded or made for them must still be given back, since no caller ever receives it to release.
TEST_F(AssetsManagerTest, ARequestCancelledBeforeCompletionCallsNothingAndIsReleased) {
    Add("a");
    Give("a");
    Add("crate");
    Give("crate", "template", kCrate);
    int calls = 0;
    const int64_t asset = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++calls; });
    engine::Node* instance = nullptr;
    const int64_t crate = AssetsManager::InstantiateAsync("crate", [&](engine::Node* made) {
        ++calls;
        instance = made;
    });
    AssetsManager::CancelLoad(asset);
    AssetsManager::CancelLoad(crate);
    EXPECT_FALSE(AssetsManager::IsLoading(asset));
    // Several frames, because the load, the instantiation and the destruction of an unwanted
    // instance need not fall in the same one.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(0, calls);
    EXPECT_EQ(nullptr, instance);
    EXPECT_EQ(nullptr, engine::World::Current().FindNode("Crate(Clone)")) << "the instance is released";
    EXPECT_NE(std::find(provider->released.begin(), provider->released.end(), "a"), provider->released.end());
    // Covers the crate as well as the asset: a leaked handle of either request would leave an
    // operation tracked.
    EXPECT_EQ(0u, engine::Addressables::TrackedOperationCount());
}

TEST_F(AssetsManagerTest, TheLateStepDeliversByTypeInArrivalOrderTheLatestFirst) {
    for (const char* id : {"a", "b", "c"}) {
        Add(id, engine::EngineTypes::TextAsset());
        Give(id);
    }
    Add("sprite", engine::EngineTypes::Sprite());
    Give("sprite", "sprite");
    // Must be set before the requests are made: from here on the provider stores each load it is
    // asked for, and the test decides when and in which order to answer.
    provider->manual = true;
    std::vector<std::string> order;
    // Builds a callback that records its tag, with a mark when it got null. The tag is captured by
    // value because the callback runs long after the call that made it; the list is captured by
    // reference and outlives the frames.
    auto note = [&](const std::string& tag) {
        return [&order, tag](engine::Object* o) { order.push_back(tag + (o != nullptr ? "" : " (null)")); };
    };
    AssetsManager::LoadAssetAsync("a", note("a object"));
    AssetsManager::LoadAssetAsync<engine::Asset>("b", [&](engine::Asset* a) { note("b asset")(a); });
    AssetsManager::LoadAssetAsync("c", note("c object"));
    AssetsManager::LoadSpriteAsync("sprite", [&](engine::Asset* s) { note("sprite")(s); });
    // Lets the loads reach the provider. None is answered yet, so four handles are held.
    Frame();
    ASSERT_EQ(4u, provider->held.size());

    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(provider->AnswerHeld(id));
    EXPECT_TRUE(order.empty()) << "asset results wait for the late step";
    ASSERT_TRUE(provider->AnswerHeld("sprite"));
    EXPECT_EQ(std::vector<std::string>{"sprite"}, order) << "a sprite is answered in its completion";
    Frame();
    // The answers came in the order a, b, c. The late step goes through the results by requested
    // type, so the two Object requests come together, latest first (c, then a), and b, asked for
    // as Asset, follows although it was answered between them.
    EXPECT_EQ((std::vector<std::string>{"sprite", "c object", "a object", "b asset"}), order);
}

// Puts results straight into the manager's queue, without a load, to control what happens between
// queueing and delivery. A queued node that is destroyed meanwhile must reach its callback as null
// and not as a dangling pointer.
TEST_F(AssetsManagerTest, AResultDestroyedWhileQueuedIsDeliveredAsNull) {
    AssetsManager* manager = AssetsManager::Instance();
    engine::Node* kept = engine::Node::Create("kept");
    engine::Node* gone = engine::Node::Create("gone");
    std::vector<engine::Node*> got;
    const auto note = [&got](engine::Node* n) { got.push_back(n); };
    // The list reads the same in both directions, so the check below does not depend on the
    // latest-first order of delivery. Each entry needs its own pending id, which AddLoadingHandle
    // supplies.
    for (engine::Node* node : {kept, gone, gone, kept})
        manager->AddObjectResultHandle<engine::Node>(AssetsManager::AddLoadingHandle(), node, note);
    // Destroyed at once rather than at the end of a frame, so the node is gone before the late
    // step called next.
    engine::World::Current().DestroyImmediate(gone);
    manager->OnLateStep();
    EXPECT_EQ((std::vector<engine::Node*>{kept, nullptr, nullptr, kept}), got);
}

// One callback's exception must neither leave the frame nor keep the remaining callbacks from
// running. The first case carries a message that is logged; the second throws an int, which has no
// message, and gets a fixed text.
TEST_F(AssetsManagerTest, AThrowingCallbackIsLoggedAndDeliveryGoesOn) {
    Add("a");
    Give("a");
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        {"engine kind", [] { throw std::runtime_error("boom"); }, "[AssetsManager] boom\n"},
        {"another kind", [] { throw 42; }, "[AssetsManager] unknown exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        int delivered = 0;
        AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++delivered; });
        AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { c.raise(); });  // delivered first
        EXPECT_NO_THROW(Frame());
        // The throwing callback ran before this one, so a count of 1 shows that the walk went on
        // past the exception.
        EXPECT_EQ(1, delivered);
        EXPECT_TRUE(log.Contains(LogType::Error, c.line));
    }
}

// Takes a request through each state it can be completed in: not yet loaded, loaded with its
// result queued, and already gone. The first two give the asset and drop the callback; the last
// gives null.
TEST_F(AssetsManagerTest, CompletingAPendingRequestGivesItsResultAndNoCallback) {
    Add("a");
    const auto asset = Give("a");
    Add("sprite", engine::EngineTypes::Sprite());
    Give("sprite", "sprite");
    int calls = 0;
    const int64_t waiting = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++calls; });
    EXPECT_EQ(asset.get(), AssetsManager::CompleteAsyncLoad(waiting)) << "waited for on the spot";
    const int64_t queued = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++calls; });
    engine::AsyncQueue::RunFrame();  // completed, its result queued for the late step
    EXPECT_EQ(asset.get(), AssetsManager::CompleteAsyncLoad(queued));
    // Would deliver the results of both completed requests if completing them had left anything in
    // the queue.
    Frame();
    EXPECT_EQ(0, calls);

    const int64_t delivered = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { ++calls; });
    Frame();
    ASSERT_EQ(1, calls);
    // A sprite request cannot be completed by id: null comes back even though this one is still
    // pending.
    const int64_t sprite = AssetsManager::LoadSpriteAsync("sprite", [](engine::Asset*) {});
    for (const int64_t id : {delivered, sprite, int64_t{123456}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(nullptr, AssetsManager::CompleteAsyncLoad(id));
    }
    // Lets the pending sprite request finish inside the test, while the provider and the locator
    // are still registered.
    Frame();
}

// One routine awaits five requests in turn and records a name for each. A missing key and a
// cancelled token both end as an empty result that the routine can go on from, not as an exception
// thrown into it.
TEST_F(AssetsManagerTest, AwaitablesGiveTheResultOrNoneAfterCancellationOrError) {
    Add("a");
    const auto asset = Give("a");
    Add("b");
    Give("b");
    Add("crate");
    Give("crate", "template", kCrate);
    engine::CancellationTokenSource cancelled;
    std::vector<std::string> seen;
    auto name = [](const engine::Object* o) { return o != nullptr ? o->Name() : std::string("none"); };
    engine::LogCapture log;
    engine::Node* cancelledParent = engine::Node::Create("cancelled parent");
    // The lambda takes what it uses as parameters instead of capturing it. The closure is a
    // temporary that is destroyed when this statement ends, while a coroutine's parameters live in
    // its own frame; the references among them point to locals that outlast the loop below.
    NewHost()->StartRoutine([](std::vector<std::string>& out, engine::CancellationTokenSource& source,
                               engine::Node* under,
                               std::function<std::string(const engine::Object*)> name) -> engine::Routine {
        out.push_back(name((co_await AssetsManager::LoadAssetAsync("a")).Get()));
        out.push_back(name((co_await AssetsManager::LoadAssetAsync<engine::Asset>("missing")).Get()));
        // Both requests are started before either is awaited, so the single Cancel below reaches
        // them while they are under way.
        auto load = AssetsManager::LoadAssetAsync("b", source.Token());
        auto instance = AssetsManager::InstantiateWithParentAsync("crate", under, false, source.Token());
        source.Cancel();  // while both run
        out.push_back(name((co_await load).Get()));
        out.push_back(name((co_await instance).Get()));
        out.push_back(name((co_await AssetsManager::InstantiateAsync("crate")).Get()));
    }(seen, cancelled, cancelledParent, name));
    // Bounded, so a routine that never resumes fails the comparison below instead of hanging the
    // program.
    for (int i = 0; i < 12 && seen.size() < 5; ++i) Frame();
    // In order: the loaded asset, the missing key, the cancelled load, the cancelled instance, and
    // an instance made after the cancellation without a token.
    EXPECT_EQ((std::vector<std::string>{"a", "none", "none", "none", "Crate(Clone)"}), seen);
    EXPECT_TRUE(log.Contains(LogType::Error, "no location for key 'missing'"));
    Frame();  // destruction is deferred to the end of a frame
    EXPECT_TRUE(cancelledParent->Children().empty()) << "the cancelled instance is released";
    EXPECT_NE(std::find(provider->released.begin(), provider->released.end(), "b"), provider->released.end());
}

// With the callback forms the caller has no task to look at. A failed load reaches the callback as
// null, while an exception thrown by the callback itself goes to the unobserved-error handler.
TEST_F(AssetsManagerTest, WrapFormsCallBackAndHandUnobservedErrorsOn) {
    Add("a");
    Give("a");
    Add("crate");
    Give("crate", "template", kCrate);
    std::vector<std::string> unobserved;
    // An exception_ptr cannot be read directly, so it is rethrown to get at the message.
    engine::TaskErrors::SetUnobservedHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unobserved.push_back(e.what());
        }
    });
    std::vector<std::string> seen;
    auto note = [&](engine::Object* o) { seen.push_back(o != nullptr ? o->Name() : "none"); };
    AssetsManager::LoadAssetAsyncWithCallback("a", note);
    AssetsManager::LoadAssetAsyncWithCallback("missing", note);
    AssetsManager::InstantiateAsyncWithCallback("crate", [&](engine::Node* n) { note(n); });
    AssetsManager::LoadAssetAsyncWithCallback(
        "a", [](engine::Object*) { throw std::runtime_error("late throw"); });
    for (int i = 0; i < 6 && seen.size() < 3; ++i) Frame();
    // The order in which the three requests finish is not under test, so the names are sorted.
    // Upper case sorts before lower case, which puts the crate first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{"Crate(Clone)", "a", "none"}), seen);
    // Exactly one entry: the missing key's error was already turned into the null its callback
    // received and does not turn up here again.
    EXPECT_EQ(std::vector<std::string>{"late throw"}, unobserved);
}

TEST_F(AssetsManagerTest, SynchronousFormsReturnTheObjectOrNoneWithAnError) {
    Add("a");
    const auto asset = Give("a");
    Add("crate");
    Give("crate", "template", kCrate);
    EXPECT_EQ(asset.get(), AssetsManager::LoadAssetSync("a"));
    engine::Node* parent = engine::Node::Create("parent");
    engine::Node* instance = AssetsManager::InstantiateWithParentSync("crate", parent, false);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(parent, instance->Parent());
    engine::LogCapture log;
    // Failure is reported through a null return and a log entry; neither call throws.
    EXPECT_EQ(nullptr, AssetsManager::LoadAssetSync("missing"));
    EXPECT_EQ(nullptr, AssetsManager::InstantiateSync("missing"));
    EXPECT_TRUE(log.Contains(LogType::Error, "no location for key 'missing'"));
}

TEST_F(AssetsManagerTest, ACallbackCompletingAWaitingResultOfItsStepStopsThatCallback) {
    Add("a");
    const auto asset = Give("a");
    constexpr int kRequests = 150;  // more than one run of records going back to the pool
    std::vector<int> order;
    std::vector<int64_t> ids;
    engine::Object* completed = nullptr;
    for (int i = 0; i < kRequests; ++i) {
        // Index i is captured by value, as each callback needs its own. The vector of ids is
        // captured by reference and is complete by the time Frame runs the first callback.
        ids.push_back(AssetsManager::LoadAssetAsync("a", [&, i](engine::Object* o) {
            ASSERT_EQ(asset.get(), o);
            order.push_back(i);
            // Request 149 is delivered first, so request 10 is still waiting in the same walk.
            // Completing it returns the asset here and must make the walk skip its callback.
            if (i == kRequests - 1) completed = AssetsManager::CompleteAsyncLoad(ids[10]);
            // By the time request 5 is reached, request 100 has had its callback, so there is
            // nothing left to complete and null comes back.
            if (i == 5) {
                EXPECT_EQ(nullptr, AssetsManager::CompleteAsyncLoad(ids[100])) << "delivered already";
            }
        }));
    }
    Frame();
    // 149 down to 0 without 10, which makes 149 callbacks.
    std::vector<int> expected;
    for (int i = kRequests - 1; i >= 0; --i)
        if (i != 10) expected.push_back(i);
    EXPECT_EQ(expected, order);
    EXPECT_EQ(asset.get(), completed);
    Frame();
    EXPECT_EQ(expected.size(), order.size());
}

// The walk gives its requests' records back to the pool after its last callback: requests made and
// cancelled by callbacks meanwhile keep their own records and rules.
TEST_F(AssetsManagerTest, CallbacksRequestingAndCancellingDuringDeliveryKeepEveryRule) {
    Add("a");
    const auto asset = Give("a");
    constexpr int kRequests = 40;
    std::vector<int> order;
    std::vector<int64_t> ids;
    std::vector<int64_t> later;
    int laterCalls = 0;
    for (int i = 0; i < kRequests; ++i) {
        ids.push_back(AssetsManager::LoadAssetAsync("a", [&, i](engine::Object* o) {
            EXPECT_EQ(asset.get(), o);
            order.push_back(i);
            // True in the first callback of the walk, as the latest request is delivered first.
            // Request 3 is cancelled while its result waits in the same walk, and three new
            // requests are added, the middle one cancelled at once.
            if (i == kRequests - 1) {
                AssetsManager::CancelLoad(ids[3]);
                for (int k = 0; k < 3; ++k)
                    later.push_back(AssetsManager::LoadAssetAsync("a", [&](engine::Object* r) {
                        EXPECT_EQ(asset.get(), r);
                        ++laterCalls;
                    }));
                AssetsManager::CancelLoad(later[1]);
            }
        }));
    }
    Frame();
    // 39 down to 0 without 3, which makes 39 callbacks.
    std::vector<int> expected;
    for (int i = kRequests - 1; i >= 0; --i)
        if (i != 3) expected.push_back(i);
    EXPECT_EQ(expected, order);
    EXPECT_EQ(0, laterCalls) << "requests made during the step wait for the next";
    Frame();
    EXPECT_EQ(2, laterCalls) << "the one cancelled is never called back";
    for (const int64_t id : ids) EXPECT_FALSE(AssetsManager::IsLoading(id));
    for (const int64_t id : later) EXPECT_FALSE(AssetsManager::IsLoading(id));
    EXPECT_EQ(nullptr, AssetsManager::CompleteAsyncLoad(later[0])) << "its record went with its delivery";
    Frame();
    EXPECT_EQ(expected.size(), order.size());
    EXPECT_EQ(2, laterCalls);
}

// A request keeps what its queued result needs: its operation may be destroyed (here by the callback of a
// result of the same asset delivered before it) before the late step reaches the request.
TEST_F(AssetsManagerTest, AResultWhoseOperationIsDestroyedWhileQueuedIsStillDelivered) {
    Add("a");
    Give("a");
    std::vector<bool> got;  // whether each callback saw the asset
    // Queued first and therefore delivered second, after the other callback has released the
    // asset.
    const int64_t early = AssetsManager::LoadAssetAsync("a", [&](engine::Object* o) { got.push_back(o); });
    AssetsManager::LoadAssetAsync("a", [&](engine::Object* o) {  // delivered first: the latest
        got.push_back(o);
        // Each of the two loads holds one reference to the operation. Dropping both destroys it
        // while the early request is still waiting in the queue.
        for (int i = 0; i < 2; ++i) AssetsManager::Release(o);  // both loads of it, the next one's too
    });
    Frame();
    // A size of 2 shows that the early request was still called after its operation had gone;
    // got[0] belongs to the latest request, which ran before the releases.
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(got[0]);
    EXPECT_FALSE(AssetsManager::IsLoading(early));
    EXPECT_NE(std::find(provider->released.begin(), provider->released.end(), "a"), provider->released.end());
    EXPECT_EQ(0u, engine::Addressables::TrackedOperationCount());
    // A new load of the key starts a new operation and is delivered as usual.
    Give("a");
    int later = 0;
    AssetsManager::LoadAssetAsync("a", [&](engine::Object* o) { later += o != nullptr; });
    Frame();
    EXPECT_EQ(1, later);
}

// A request whose cache record alone is removed still hears its result; removing the id as well releases it.
TEST_F(AssetsManagerTest, RemovingOnlyTheCacheRecordOfAPendingRequestKeepsItsCallback) {
    Add("a");
    Give("a");
    provider->manual = true;
    // The two callbacks add different amounts, so the total tells what happened: 1 means that just
    // the kept request was called, and with an asset; 100 or more would mean that the dropped one
    // was called too.
    int calls = 0;
    const int64_t kept =
        AssetsManager::LoadAssetAsync("a", [&](engine::Object* o) { calls += o != nullptr; });
    const int64_t dropped = AssetsManager::LoadAssetAsync("a", [&](engine::Object*) { calls += 100; });
    Frame();
    AssetsManager::RemoveAsyncHandler(kept);
    AssetsManager::RemoveAsyncHandler(dropped);
    AssetsManager::RemoveLoadingHandle(dropped);
    EXPECT_EQ(nullptr, AssetsManager::CompleteAsyncLoad(kept)) << "no cache record";
    ASSERT_TRUE(provider->AnswerHeld("a"));
    Frame();
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(AssetsManager::IsLoading(kept));
}

// Runs the set side by side with a std::set that serves as the model, through removals from the
// front, gaps, an emptied set and long growth. After each stage the two must agree on every id
// looked at.
TEST(PendingIdsTest, HoldsExactlyThePendingIdsAcrossWindowMoves) {
    detail::PendingIds ids;
    std::set<int64_t> expected;
    auto check = [&](int64_t upTo) {
        // Starts below zero and ends 64 past the given id, so ids just outside the stored range
        // are asked for as well and must be reported absent.
        for (int64_t id = -1; id <= upTo + 64; ++id) ASSERT_EQ(expected.contains(id), ids.Contains(id)) << id;
    };
    for (int64_t id = 0; id < 300; ++id) {
        ids.Add(id);
        expected.insert(id);
    }
    for (int64_t id = 0; id < 300; id += 2) {  // every even id, from the oldest on
        ids.Remove(id);
        expected.erase(id);
    }
    check(300);
    // Leaves the 50 odd ids from 201 to 299, so the range in use no longer starts near zero.
    for (int64_t id = 1; id < 200; id += 2) {  // the window moves past the first words
        ids.Remove(id);
        expected.erase(id);
    }
    check(300);
    ids.Remove(5);  // gone already: nothing
    ids.Remove(100000);
    for (int64_t id : std::set<int64_t>(expected)) ids.Remove(id);
    expected.clear();
    check(300);
    for (int64_t id : {int64_t{301}, int64_t{390}, int64_t{1000}}) {  // into an empty set, with gaps
        ids.Add(id);
        expected.insert(id);
    }
    check(1000);
    // A long run that moves the window over thousands of words while ids keep coming.
    for (int64_t id = 1001; id < 40000; ++id) {
        ids.Add(id);
        expected.insert(id);
        if (id % 3 == 0) {
            const int64_t oldest = *expected.begin();
            ids.Remove(oldest);
            expected.erase(oldest);
        }
    }
    // Every seventh id is enough here; the full comparison follows while the set is emptied.
    for (int64_t id = 1001; id < 40000; id += 7) ASSERT_EQ(expected.contains(id), ids.Contains(id)) << id;
    // Walks a copy, because the body erases from the model and would invalidate the iterator of a
    // loop over it.
    for (int64_t id : std::set<int64_t>(expected)) {
        ASSERT_TRUE(ids.Remove(id)) << id;
        expected.erase(id);
        if (id % 1000 == 0) check(id);
    }
    EXPECT_FALSE(ids.Contains(39999));
}

// The main key ends at the first '[' and the sub key at the last ']'. An empty sub key is
// accepted, as in "a[]", but an empty main key, as in "[gem]", is not; nor are brackets in the
// wrong order.
TEST(AssetsManagerKeysTest, ExtractKeyAndSubKey) {
    struct Case {
        std::optional<std::string> text;
        bool found;
        std::optional<std::string> mainKey, subKey;
    };
    const Case cases[] = {
        {"atlas[gem]", true, "atlas", "gem"},
        {"icons[sword]", true, "icons", "sword"},
        {"a[b]c]", true, "a", "b]c"},  // the last ']' closes
        {"a[]", true, "a", ""},
        {"[gem]", false, std::nullopt, std::nullopt},
        {"x]y[", false, std::nullopt, std::nullopt},
        {"plain", false, std::nullopt, std::nullopt},
        {std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        // Both outputs start with old text, so a failed call passes only if it resets them to no
        // value.
        std::optional<std::string> mainKey = "stale";
        std::optional<std::string> subKey = "stale";
        EXPECT_EQ(c.found, AssetsManager::ExtractKeyAndSubKey(c.text, mainKey, subKey));
        EXPECT_EQ(c.mainKey, mainKey);
        EXPECT_EQ(c.subKey, subKey);
    }
}

// The plain check passes as soon as a locator knows the key, whether or not the file is there. The
// strict check also needs the file of each location listed under that key.
TEST_F(AssetsManagerTest, ValidityChecksAskTheLocatorsAndTheFiles) {
    testsupport::TempFolder folder;
    const std::string present = folder.Write("present.bundle", "x").string();
    const std::string absent = (folder.Path() / "absent.bundle").string();
    // Added to the map directly, since the fixture's Add puts a single location under a key.
    map->Add("both", {std::make_shared<engine::ResourceLocation>("both", present, "Fake", nullptr),
                      std::make_shared<engine::ResourceLocation>("both", absent, "Fake", nullptr)});
    Add("here", nullptr, present);
    Add("gone", nullptr, absent);
    // Registered after the fixture's own map, which already lists "gone" with the absent file. The
    // strict check must stay with that first answer and not go on to the present file listed here.
    auto later = std::make_shared<engine::ResourceLocationMap>("later");
    later->Add("gone", {std::make_shared<engine::ResourceLocation>("gone", present, "Fake", nullptr)});
    engine::Addressables::AddResourceLocator(later);

    struct Case {
        const char* key;
        bool valid, strict;
    };
    const Case cases[] = {
        {"here", true, true},
        {"both", true, false},  // one of its files is missing
        {"gone", true, false},  // the first locator knowing the key decides
        {"nobody", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.valid, AssetsManager::CheckAssetsValid(c.key));
        EXPECT_EQ(c.strict, AssetsManager::CheckAssetsValidStrict(c.key));
    }
}

}  // namespace
}  // namespace QV::Asset
