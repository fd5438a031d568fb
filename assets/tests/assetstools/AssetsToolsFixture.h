#pragma once
// What the asset tools' tests share: a provider that answers loads from assets registered by internal id
// (or holds them for the test to answer), a locator to put locations in, and one frame loop for the whole
// program, since the component singletons are made once per process.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/core/Asset.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::test {

class FakeProvider : public engine::ResourceProviderBase {
  public:
    FakeProvider() : ResourceProviderBase("Fake") {}

    void Provide(const engine::ProvideHandle& handle) override {
        if (manual) {
            held.push_back(handle);
            return;
        }
        Answer(handle);
    }
    void Release(const engine::IResourceLocation* location, const engine::OperationResult&) override {
        released.push_back(location->InternalId());
    }

    // Answers the held load of that internal id; false when none is held.
    bool AnswerHeld(const std::string& id) {
        for (auto it = held.begin(); it != held.end(); ++it)
            if ((*it).Location()->InternalId() == id) {
                const engine::ProvideHandle handle = *it;
                held.erase(it);
                Answer(handle);
                return true;
            }
        return false;
    }

    std::map<std::string, std::shared_ptr<engine::Asset>> assets;
    std::vector<engine::ProvideHandle> held;
    std::vector<std::string> released;
    bool manual = false;

  private:
    void Answer(const engine::ProvideHandle& handle) {
        const std::string id = handle.Location()->InternalId();
        const auto it = assets.find(id);
        if (it == assets.end())
            handle.Complete(nullptr, false, {"fake: no asset " + id, handle.Location()});
        else
            handle.Complete(it->second.get(), true);
    }
};

// One frame loop for the program: set up before the first test, kept to the end.
class FrameLoop : public testing::Environment {
  public:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        player_ = std::make_unique<engine::Player>();
    }
    void TearDown() override {
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
        player_.reset();
    }
    static engine::Player& Player() { return *player_; }

  private:
    static inline std::unique_ptr<engine::Player> player_;
};

class AssetsToolsTest : public testing::Test {
  protected:
    void SetUp() override {
        provider = std::make_shared<FakeProvider>();
        engine::Addressables::AddResourceProvider(provider);
        map = std::make_shared<engine::ResourceLocationMap>("test");
        engine::Addressables::AddResourceLocator(map);
    }
    void TearDown() override {
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
    }

    // A location of the fake provider under key, read from internal id (the key when empty).
    engine::LocationPtr Add(const std::string& key, const engine::Type* type = nullptr, std::string id = {}) {
        if (id.empty()) id = key;
        auto location = std::make_shared<engine::ResourceLocation>(key, id, "Fake", type);
        map->Add(key, {location});
        return location;
    }
    std::shared_ptr<engine::Asset> Give(const std::string& id, const std::string& typeName = "text",
                                        std::string bytes = "") {
        auto asset = std::make_shared<engine::Asset>(id, typeName, std::move(bytes));
        provider->assets[id] = asset;
        return asset;
    }
    static void Frame(double seconds = 0.02) { FrameLoop::Player().RunFrame(seconds); }

    std::shared_ptr<FakeProvider> provider;
    std::shared_ptr<engine::ResourceLocationMap> map;
};

}  // namespace QV::test
