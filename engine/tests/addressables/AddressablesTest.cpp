/*
 * Checks how asset loads start, share work, complete, fail and are released, mostly through a fake
 * provider that records what it was asked for. A test adds locations to the fixture's map and
 * assets to the provider, starts loads, and then either runs a frame or waits on a handle to
 * complete them. Reference counts and the provider's lists of provided and released ids then show
 * which operations were shared and in what order they ended. Later tests bring in instantiation
 * from templates and a real bundle on disk.
 */
#include "engine/addressables/Addressables.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/addressables/BundleProvider.h"
#include "engine/content/Application.h"
#include "engine/content/BundleRequests.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Template.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// Completes each load with the asset registered under its internal id, or fails it when none is; with
// manual set it keeps the handle for the test to complete.
class FakeProvider : public ResourceProviderBase {
  public:
    explicit FakeProvider(std::string id, ProviderBehaviourFlags flags = ProviderBehaviourFlags::None)
        : ResourceProviderBase(std::move(id)), flags_(flags) {}

    // The id and the dependency results are recorded before anything can complete or be held, so a
    // test can inspect them for failed and held loads too.
    void Provide(const ProvideHandle& handle) override {
        const std::string id = handle.Location()->InternalId();
        provided.push_back(id);
        handle.GetDependencies(dependencies[id]);
        if (manual) {
            held.push_back(handle);
            return;
        }
        auto it = assets.find(id);
        if (it == assets.end())
            handle.Complete(nullptr, false, {"fake: no asset " + id, handle.Location()});
        else
            handle.Complete(it->second.get(), true);
    }
    // The suffix marks a release that came without a result, so a list of plain ids also proves
    // that each release carried its asset.
    void Release(const IResourceLocation* location, const OperationResult& asset) override {
        released.push_back(location->InternalId() + (asset.IsNull() ? " (null)" : ""));
    }
    ProviderBehaviourFlags BehaviourFlags() const override { return flags_; }

    // Complete is given a raw pointer, so these shared pointers are what keep an asset alive while
    // loads refer to it.
    std::map<std::string, std::shared_ptr<Asset>> assets;
    std::vector<std::string> provided;
    std::vector<std::string> released;
    std::map<std::string, std::vector<OperationResult>> dependencies;
    std::vector<ProvideHandle> held;
    bool manual = false;

  private:
    ProviderBehaviourFlags flags_;
};

// Notes whether a handle was done when its update ran.
class DoneProbe : public Component {
  public:
    void OnUpdate() override { seen.push_back(handle.IsDone()); }
    OperationHandle handle;
    std::vector<bool> seen;
};

class AddressablesTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        player = std::make_unique<Player>();
        provider = std::make_shared<FakeProvider>("Fake");
        Addressables::AddResourceProvider(provider);
        map = std::make_shared<ResourceLocationMap>("test");
        Addressables::AddResourceLocator(map);
    }
    // Providers, locators, queued work and loaded bundles are reached through static calls and
    // would outlast the fixture. Clearing them here keeps one test's leftovers from changing the
    // next.
    void TearDown() override {
        Addressables::Reset();
        AsyncQueue::Clear();
        Bundle::UnloadAll(true);
        player.reset();
        Log::SetConsoleEnabled(true);
    }

    // An asset location of the fake provider, keyed by its id.
    LocationPtr Add(const std::string& id, std::vector<LocationPtr> dependencies = {},
                    const std::string& providerId = "Fake", const Type* type = nullptr) {
        // The id serves as both key and internal id, so the provider's records can be compared
        // directly with the keys a test loads.
        auto location = std::make_shared<ResourceLocation>(id, id, providerId, type, std::move(dependencies));
        map->Add(id, {location});
        return location;
    }
    std::shared_ptr<Asset> Give(const std::string& id, const std::string& typeName = "text",
                                std::string bytes = "") {
        // Giving an id again replaces its asset. A location added without a matching Give makes
        // the fake provider fail the load, which several tests rely on.
        auto asset = std::make_shared<Asset>(id, typeName, std::move(bytes));
        provider->assets[id] = asset;
        return asset;
    }
    void Frame() { player->RunFrame(0.02); }

    std::unique_ptr<Player> player;
    std::shared_ptr<FakeProvider> provider;
    std::shared_ptr<ResourceLocationMap> map;
};

// Two loads of one key yield equal handles with a count of 2, and the provider runs once.
// Releasing one leaves the operation alive at 1; releasing the other brings it to 0, which runs
// the destroyed callback and hands the asset back to the provider.
TEST_F(AddressablesTest, LoadsOfAKeyShareOneOperation) {
    Add("a");
    auto asset = Give("a");
    const OperationHandle first = Addressables::LoadAssetAsync("a", nullptr);
    const OperationHandle second = Addressables::LoadAssetAsync("a", nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first.ReferenceCount());
    int destroyed = 0;
    first.OnDestroyed([&](const OperationHandle&) { ++destroyed; });
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, first.Status());
    EXPECT_EQ(asset.get(), first.Result().Get<Asset>());
    EXPECT_EQ(std::vector<std::string>{"a"}, provider->provided);

    first.Release();
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(0, destroyed);
    EXPECT_TRUE(provider->released.empty());
    second.Release();
    // Both handles refer to the same operation, so the first turns invalid as well, although it
    // was the second that was released last.
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(std::vector<std::string>{"a"}, provider->released);

    // A load after the last release starts afresh.
    const OperationHandle third = Addressables::LoadAssetAsync("a", nullptr);
    EXPECT_NE(first, third);
    EXPECT_EQ(1, third.ReferenceCount());
}

// A load by text must join the operation a load by key would, giving a count of 3 here. The test
// then looks for two stale answers: joining an operation that was already destroyed, and using a
// location from a catalog that has been replaced.
TEST_F(AddressablesTest, TextKeyLoadsJoinLikeKeyLoadsAndFollowReleasesAndNewLocators) {
    Add("a");
    Give("a", "text", "old");
    const OperationHandle first = Addressables::LoadAssetAsyncByText("a", nullptr);
    const OperationHandle again = Addressables::LoadAssetAsyncByText("a", nullptr);
    const OperationHandle byKey = Addressables::LoadAssetAsync("a", nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, byKey);
    EXPECT_EQ(3, first.ReferenceCount());
    // This handle is not kept, but it belongs to a separate operation: three releases are still
    // enough to make the first one invalid.
    EXPECT_NE(first, Addressables::LoadAssetAsyncByText("a", EngineTypes::Sprite())) << "another type";
    for (const OperationHandle* handle : {&first, &again, &byKey}) handle->Release();
    ASSERT_FALSE(first.IsValid());
    const OperationHandle fresh = Addressables::LoadAssetAsyncByText("a", nullptr);
    EXPECT_NE(first, fresh) << "a destroyed operation is not joined";
    EXPECT_EQ(1, fresh.ReferenceCount());

    // A new catalog answers the same text with its own location.
    Addressables::ClearResourceLocators();
    auto replacement = std::make_shared<ResourceLocationMap>("new");
    // The key remains "a" while the internal id becomes "a2", so the loaded text reveals which
    // catalog answered.
    replacement->Add("a", {std::make_shared<ResourceLocation>("a", "a2", "Fake", nullptr)});
    Addressables::AddResourceLocator(replacement);
    Give("a2", "text", "new");
    // The earlier load of the same text is still live at this point. Getting "new" shows that the
    // text was looked up again instead of joined to it.
    const OperationHandle swapped = Addressables::LoadAssetAsyncByText("a", nullptr);
    const OperationHandle missing = Addressables::LoadAssetAsyncByText("b", nullptr);
    Frame();
    ASSERT_NE(nullptr, swapped.Result().Get<Asset>());
    EXPECT_EQ("new", swapped.Result().Get<Asset>()->Text());
    EXPECT_EQ(OperationStatus::Failed, missing.Status());
    EXPECT_NE(std::string::npos, missing.Error().message.find("no location for key 'b'"))
        << missing.Error().message;
    for (const OperationHandle* handle : {&fresh, &swapped, &missing}) handle->Release();
}

// Within a frame, loads complete before components update, so a component sees the result in the
// same frame. The asset is ready from the start, yet the handle must not be done before that frame
// runs.
TEST_F(AddressablesTest, CompletesInTheNextFrameBeforeUpdates) {
    Add("a");
    Give("a");
    Node* node = Node::Create("probe");
    auto* probe = node->AddComponent<DoneProbe>();
    Frame();  // starts the probe

    const OperationHandle handle = Addressables::LoadAssetAsync("a", nullptr);
    probe->handle = handle;
    std::vector<std::string> calls;
    handle.OnCompleted([&](const OperationHandle& done) {
        calls.push_back(done.Status() == OperationStatus::Succeeded ? "later" : "failed");
    });
    EXPECT_FALSE(handle.IsDone());
    EXPECT_TRUE(calls.empty());
    Frame();
    // The probe updated once in each frame. The first entry is from the frame before the load,
    // when its handle was still empty; the second is from the frame that completed the load.
    EXPECT_EQ((std::vector<bool>{false, true}), probe->seen);
    EXPECT_EQ(std::vector<std::string>{"later"}, calls);
    // Subscribing to a done operation calls back inside the call.
    handle.OnCompleted([&](const OperationHandle&) { calls.push_back("at once"); });
    EXPECT_EQ((std::vector<std::string>{"later", "at once"}), calls);
    EXPECT_FLOAT_EQ(1.0f, handle.PercentComplete());
}

// The map receives fx before ui, while hero lists ui before fx. The expected order ui, fx, hero
// therefore follows the dependency list, not the order in which the locations were added.
TEST_F(AddressablesTest, DependenciesLoadFirstAndArriveInListOrder) {
    const LocationPtr fx = Add("fx");
    const LocationPtr ui = Add("ui");
    Add("hero", {ui, fx});
    auto fxAsset = Give("fx");
    auto uiAsset = Give("ui");
    Give("hero");
    const OperationHandle hero = Addressables::LoadAssetAsync("hero", nullptr);
    Frame();  // the whole chain completes in one frame
    ASSERT_EQ(OperationStatus::Succeeded, hero.Status());
    EXPECT_EQ((std::vector<std::string>{"ui", "fx", "hero"}), provider->provided);
    const std::vector<OperationResult>& results = provider->dependencies["hero"];
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(uiAsset.get(), results[0].Get<Asset>());
    EXPECT_EQ(fxAsset.get(), results[1].Get<Asset>());

    // The dependencies are held by the load and released with it.
    const OperationHandle ui2 = Addressables::LoadAssetAsync("ui", nullptr);
    // This load joins the operation hero already holds, so the count is one for hero and one for
    // the test.
    EXPECT_EQ(2, ui2.ReferenceCount());
    hero.Release();
    EXPECT_EQ(1, ui2.ReferenceCount());
    // Releasing hero takes ui from 2 to 1 and fx from 1 to 0. Only fx is handed back, after hero
    // itself, and ui stays loaded for the test's own handle.
    EXPECT_EQ((std::vector<std::string>{"hero", "fx"}), provider->released);
}

// Two loads depend on one location that fails. By default the dependent fails without its provider
// being called; a provider whose flags accept failed dependencies is called all the same and
// decides for itself.
TEST_F(AddressablesTest, FailedDependencyFailsTheDependent) {
    auto tolerant =
        std::make_shared<FakeProvider>("Tolerant", ProviderBehaviourFlags::CanProvideWithFailedDependencies);
    Addressables::AddResourceProvider(tolerant);
    const LocationPtr broken = Add("broken");  // no asset: fails
    Add("strict", {broken});
    Add("tolerant", {broken}, "Tolerant");
    Give("strict");
    const OperationHandle strict = Addressables::LoadAssetAsync("strict", nullptr);
    const OperationHandle lenient = Addressables::LoadAssetAsync("tolerant", nullptr);
    // A failed load is reported through the handle's status and error, not by an exception out of
    // the frame.
    EXPECT_NO_THROW(Frame());
    EXPECT_EQ(OperationStatus::Failed, strict.Status());
    EXPECT_TRUE(strict.Result().IsNull());
    // The dependent's error keeps the original message and puts a prefix in front, so the root
    // cause stays readable.
    EXPECT_EQ("Dependency Exception: fake: no asset broken", strict.Error().message);
    EXPECT_EQ((std::vector<std::string>{"broken"}), provider->provided);  // strict's provider never ran
    // A provider that takes failed dependencies is called, with a null result for the failed one.
    ASSERT_EQ(std::vector<std::string>{"tolerant"}, tolerant->provided);
    ASSERT_EQ(1u, tolerant->dependencies["tolerant"].size());
    EXPECT_TRUE(tolerant->dependencies["tolerant"][0].IsNull());
    EXPECT_EQ(OperationStatus::Failed, lenient.Status());  // it has no asset either
}

// One key has no location, the other has a location naming a provider that was not added. Both
// still return a usable handle and fail a frame later, so callers handle them like any other
// failed load.
TEST_F(AddressablesTest, UnknownKeyOrProviderFailsInTheNextFrame) {
    Add("orphan", {}, "Nobody");
    const OperationHandle missing = Addressables::LoadAssetAsync("nope", EngineTypes::Sprite());
    const OperationHandle orphan = Addressables::LoadAssetAsync("orphan", nullptr);
    EXPECT_FALSE(missing.IsDone());
    Frame();
    EXPECT_EQ(OperationStatus::Failed, missing.Status());
    EXPECT_EQ("Addressables: no location for key 'nope' of type engine.Sprite", missing.Error().message);
    EXPECT_EQ(OperationStatus::Failed, orphan.Status());
    EXPECT_NE(std::string::npos, orphan.Error().message.find("no provider 'Nobody'"));
}

// Completes a load only when a caller waits for it, through the wait hook.
class WaitOnlyProvider : public ResourceProviderBase {
  public:
    WaitOnlyProvider() : ResourceProviderBase("WaitOnly") {}
    void Provide(const ProvideHandle& handle) override {
        // The callback copies the handle because it runs after Provide has returned. It completes
        // the load itself and then returns true; nothing else here completes it, so running frames
        // alone would leave it pending.
        handle.SetWaitForCompletionCallback([this, handle] {
            ++waits;
            handle.Complete(result.get(), true);
            return true;
        });
    }
    std::shared_ptr<Asset> result = std::make_shared<Asset>("w", "text", "w");
    int waits = 0;
};

// Waiting on "w" first loads "dep" through the fake provider, then calls the hook of "w" once, all
// without a frame. The second half covers a load that nothing can advance: the wait must return
// false instead of blocking.
TEST_F(AddressablesTest, WaitingCompletesAtOnceThroughTheWaitHook) {
    auto waitOnly = std::make_shared<WaitOnlyProvider>();
    Addressables::AddResourceProvider(waitOnly);
    auto stuck = std::make_shared<FakeProvider>("Stuck");
    stuck->manual = true;  // keeps the handle and never completes it
    Addressables::AddResourceProvider(stuck);
    const LocationPtr dep = Add("dep");
    Give("dep");
    Add("w", {dep}, "WaitOnly");
    Add("stuck", {}, "Stuck");

    const OperationHandle handle = Addressables::LoadAssetAsync("w", nullptr);
    EXPECT_TRUE(handle.WaitForCompletion());  // no frame runs: the dependency loads, then the hook is asked
    EXPECT_EQ(OperationStatus::Succeeded, handle.Status());
    EXPECT_EQ(waitOnly->result.get(), handle.Result().Get<Asset>());
    EXPECT_EQ(1, waitOnly->waits);
    EXPECT_EQ(std::vector<std::string>{"dep"}, provider->provided);

    const OperationHandle never = Addressables::LoadAssetAsync("stuck", nullptr);
    EXPECT_FALSE(never.WaitForCompletion());  // gives up when nothing can move it
    EXPECT_FALSE(never.IsDone());
    // A kept handle can complete its load at any later time, and the status changes inside the
    // call, with no frame needed.
    stuck->held.front().Complete(nullptr, false, {"late", nullptr});
    EXPECT_EQ(OperationStatus::Failed, never.Status());
}

// A location that finds its dependencies in a map by key when asked, as a read catalog's do: so it can
// depend on itself, which a location holding its dependencies cannot.
class KeyedLocation : public ResourceLocation {
  public:
    // The map owns its locations, so the link back to it is weak; a shared pointer would make the
    // two keep each other alive.
    KeyedLocation(const std::string& id, std::shared_ptr<ResourceLocationMap> map, std::string dependency)
        : ResourceLocation(id, id, "Fake", nullptr), map_(map), dependency_(std::move(dependency)) {}
    // The key is looked up on each call, so "a" can be added to the map before the "b" it depends
    // on. An expired map or unknown key gives an empty list.
    std::vector<LocationPtr> Dependencies() const override {
        const auto map = map_.lock();
        const auto found = map ? map->Find(std::string_view(dependency_)) : std::nullopt;
        return found ? std::vector<LocationPtr>(found->begin(), found->end()) : std::vector<LocationPtr>();
    }
    bool HasDependencies() const override { return true; }

  private:
    std::weak_ptr<const ResourceLocationMap> map_;
    std::string dependency_;
};

// Loops of dependencies must end in an error, whether the caller waits or lets frames run, and
// must leave no operation behind. Each case runs in both modes.
TEST_F(AddressablesTest, LoadsThatWaitOnThemselvesFailBothWays) {
    // self -> self; a -> b -> a; root -> a. Only "root" has an asset: nothing in a loop is ever provided.
    for (const auto& [id, dependency] :
         {std::pair<std::string, std::string>{"self", "self"}, {"a", "b"}, {"b", "a"}, {"root", "a"}})
        map->Add(id, {std::make_shared<KeyedLocation>(id, map, dependency)});
    Give("root");
    struct Case {
        std::string key, error;
    };
    // Loading "a" starts "b", which needs "a" again, so the error names "b" and "a" adds one
    // prefix. Loading "root" goes one level further up and adds a second prefix.
    const Case cases[] = {
        {"self", "Addressables: location 'self' depends on itself"},
        {"a", "Dependency Exception: Addressables: location 'b' depends on itself"},
        {"root", "Dependency Exception: Dependency Exception: Addressables: location 'b' depends on itself"},
    };
    for (const bool wait : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key + (wait ? " waited for" : " in frames"));
            const OperationHandle handle = Addressables::LoadAssetAsync(c.key, nullptr);
            if (wait) {
                // True means that the load finished, not that it succeeded: the status checked
                // below is Failed.
                EXPECT_TRUE(handle.WaitForCompletion());
            }
            // The limit of ten frames turns a load that would hang into a failed assertion. After
            // a successful wait the loop body does not run.
            for (int frame = 0; frame < 10 && !handle.IsDone(); ++frame) Frame();
            ASSERT_TRUE(handle.IsDone());
            EXPECT_EQ(OperationStatus::Failed, handle.Status());
            EXPECT_EQ(c.error, handle.Error().message);
            handle.Release();
            // The operations of a loop refer to one another, so counts alone could keep them
            // alive. Reaching zero also means the next case starts a fresh load instead of joining
            // a leftover.
            EXPECT_EQ(0u, Addressables::TrackedOperationCount()) << "the loop of references is let go";
        }
    }
    // Even "root", which does have an asset, is not provided, because its dependency failed first.
    EXPECT_TRUE(provider->provided.empty());
}

// An asset pointer can stand in for the handle when releasing. Each call drops one reference of
// the load that produced it, and once that load is gone further calls are refused with a warning.
TEST_F(AddressablesTest, ReleasingAnObjectDropsOneReferenceOfItsLoad) {
    Add("a");
    auto asset = Give("a");
    const OperationHandle handle = Addressables::LoadAssetAsync("a", nullptr);
    // Dropping the returned handle does not give its reference back. The count is 2 here, so the
    // first release by object leaves 1.
    Addressables::LoadAssetAsync("a", nullptr);
    Frame();
    EXPECT_TRUE(Addressables::Release(asset.get()));
    EXPECT_EQ(1, handle.ReferenceCount());
    EXPECT_TRUE(Addressables::Release(asset.get()));
    EXPECT_FALSE(handle.IsValid());
    LogCapture log;
    EXPECT_FALSE(Addressables::Release(asset.get()));
    EXPECT_TRUE(log.Contains(LogType::Warning, "did not load"));
    handle.Release();  // invalid now: logged, nothing else
    EXPECT_TRUE(log.Contains(LogType::Error, "invalid operation handle"));
}

// Compares an instance tracked by its node with one that only its handle can release. The separate
// load of the template is kept throughout so that its reference count shows what each instance
// holds.
TEST_F(AddressablesTest, TrackedInstancesAreReleasedByThemselves) {
    Add("crate");
    // The template's name differs from the key in its capital letter, so the instance name
    // "Crate(Clone)" is shown to come from the template.
    Give("crate", "template", R"({"name": "Crate", "children": [{"name": "lid"}]})");
    const OperationHandle templ = Addressables::LoadAssetAsync("crate", EngineTypes::Object());
    Node* parent = Node::Create("parent");
    const OperationHandle tracked =
        Addressables::InstantiateAsync("crate", InstantiationParameters::Under(parent, false));
    // The last argument turns tracking off, so ReleaseInstance refuses this node below and the
    // handle has to be released instead.
    const OperationHandle untracked = Addressables::InstantiateAsync("crate", {}, false);
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, tracked.Status());
    Node* instance = tracked.Result().Get<Node>();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ("Crate(Clone)", instance->Name());
    EXPECT_EQ(parent, instance->Parent());
    EXPECT_NE(nullptr, instance->FindChild("lid"));
    EXPECT_EQ(3, templ.ReferenceCount());  // the test's load and one per instance

    Node* copy = Instantiate(*instance);
    EXPECT_FALSE(Addressables::ReleaseInstance(copy));  // a plain copy is left alone
    EXPECT_FALSE(Addressables::ReleaseInstance(untracked.Result().Get<Node>()));
    const Ref<Node> instanceRef(instance);
    // Releasing by node ends the instance's handle and its hold on the template at once, taking
    // the count from 3 to 2, while the node itself lasts until the frame ends.
    EXPECT_TRUE(Addressables::ReleaseInstance(instance));
    EXPECT_FALSE(tracked.IsValid());
    EXPECT_EQ(2, templ.ReferenceCount());
    Frame();
    EXPECT_FALSE(instanceRef);  // destroyed at the end of the frame
    // The copy was made from the instance but belongs to no operation, so releasing the instance
    // leaves it alive.
    EXPECT_FALSE(copy->IsDestroyed());
    EXPECT_FALSE(Addressables::ReleaseInstance(instanceRef.Get()));

    untracked.Release();
    EXPECT_EQ(1, templ.ReferenceCount());
}

// Give makes an asset of type "text" by default, so the key and its asset are both found. The
// failure comes from trying to build a node out of something that is not a template.
TEST_F(AddressablesTest, InstantiationOfANonTemplateFails) {
    Add("text");
    Give("text");
    const OperationHandle handle = Addressables::InstantiateAsync("text");
    Frame();
    EXPECT_EQ(OperationStatus::Failed, handle.Status());
    EXPECT_NE(std::string::npos, handle.Error().message.find("no object template"));
}

// Two loads of "main" share one operation, its dependency list is an operation of its own, and
// "dep" is a third. That gives three tracked operations with counts 2, 1 and 1.
TEST_F(AddressablesTest, LogTrackedNamesEveryLiveOperationAndReleaseAllLeavesNone) {
    const LocationPtr dep = Add("dep");
    Add("main", {dep});
    Give("dep");
    Give("main");
    const OperationHandle main = Addressables::LoadAssetAsync("main", nullptr);
    const OperationHandle again = Addressables::LoadAssetAsync("main", nullptr);
    Frame();
    LogCapture log;
    Addressables::LogTrackedOperations();
    std::set<std::string> lines;
    for (const LogCapture::Line& line : log.Lines())
        if (line.type == LogType::Warning) lines.insert(line.text);
    // Collected in a set, so the test fixes the text of each line but not the order in which they
    // are logged.
    EXPECT_EQ((std::set<std::string>{"Resource<engine.Object>(main)  reference count 2",
                                     "Dependencies(1)  reference count 1",
                                     "Resource<engine.Object>(dep)  reference count 1"}),
              lines);
    EXPECT_EQ(3u, Addressables::TrackedOperationCount());

    // Ends operations whatever their count: "main" still had two references. The release order
    // checked below has the dependent before its dependency.
    Addressables::ReleaseAllOperations();
    EXPECT_EQ(0u, Addressables::TrackedOperationCount());
    EXPECT_FALSE(main.IsValid());
    EXPECT_EQ((std::vector<std::string>{"main", "dep"}), provider->released);
    log.Clear();
    Addressables::LogTrackedOperations();
    EXPECT_TRUE(log.Lines().empty());
}

// Loads an asset out of the bundle its dependency yields, as bundled-asset providers do.
class BundledProvider : public ResourceProviderBase {
  public:
    BundledProvider() : ResourceProviderBase("Bundled") {}
    // Only the first dependency is used, and it must yield a loaded bundle. Otherwise the load
    // completes as failed at once, so the handle is not left pending.
    void Provide(const ProvideHandle& handle) override {
        std::vector<OperationResult> dependencies;
        handle.GetDependencies(dependencies);
        auto resource = dependencies.empty() ? nullptr : dependencies[0].As<IAssetBundleResource>();
        if (!resource || !resource->GetAssetBundle()) {
            handle.Complete(nullptr, false, {"no bundle", handle.Location()});
            return;
        }
        auto request = AssetLoadRequest::Load(resource->GetAssetBundle(), handle.Location()->InternalId(),
                                              handle.RequestedType());
        // The callback copies the handle and the request because both are needed after Provide
        // returns. An empty asset completes the load as failed.
        request->OnCompleted([handle, request](AsyncRequest&) {
            Ref<Asset> asset = request->GetAsset();
            handle.Complete(asset, static_cast<bool>(asset));
        });
    }
};

// Runs the real bundle provider against a file on disk. The asset's load depends on the bundle's,
// and one frame must carry both to completion.
TEST_F(AddressablesTest, BundleThenAssetCompleteInOneFrame) {
    testsupport::TempFolder folder;
    BundleWriter writer("ui.bundle");
    writer.AddAsset("title.txt", "text", "Title");
    ASSERT_TRUE(writer.WriteToFile(folder.Path() / "ui.bundle"));
    Addressables::AddResourceProvider(std::make_shared<BundleProvider>());
    Addressables::AddResourceProvider(std::make_shared<BundledProvider>());
    // This location is not added to the map, so the bundle is reached only as a dependency of the
    // asset.
    const LocationPtr bundle =
        std::make_shared<ResourceLocation>("ui.bundle", (folder.Path() / "ui.bundle").string(),
                                           "engine.BundleProvider", EngineTypes::AssetBundleResource());
    Add("title.txt", {bundle}, "Bundled", EngineTypes::TextAsset());

    const OperationHandle title = Addressables::LoadAssetAsync("title.txt", EngineTypes::TextAsset());
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
    Frame();
    ASSERT_EQ(OperationStatus::Succeeded, title.Status());
    EXPECT_EQ("Title", title.Result().Get<Asset>()->Text());
    ASSERT_EQ(1u, Bundle::AllLoadedBundles().size());

    // Releasing the asset releases the bundle load, which unloads the bundle with its assets.
    const Ref<Object> asset = title.Result().AsObject();
    // The asset's load is the only holder of the bundle's load, so this single release brings both
    // to zero.
    title.Release();
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
    EXPECT_FALSE(asset);

    // A missing bundle file fails its load, and so the asset's.
    const LocationPtr gone =
        std::make_shared<ResourceLocation>("gone", (folder.Path() / "gone.bundle").string(),
                                           "engine.BundleProvider", EngineTypes::AssetBundleResource());
    Add("lost.txt", {gone}, "Bundled");
    const OperationHandle lost = Addressables::LoadAssetAsync("lost.txt", nullptr);
    // The wait returns true since the load did finish, even though it failed.
    EXPECT_TRUE(lost.WaitForCompletion());
    EXPECT_EQ(OperationStatus::Failed, lost.Status());
    // Only part of the message is compared, since the failing dependency's text is passed up
    // inside the asset's own error.
    EXPECT_NE(std::string::npos, lost.Error().message.find("no bundle file at"));
}

}  // namespace
}  // namespace engine
