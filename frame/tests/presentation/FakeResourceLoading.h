#pragma once
// A resource loading that holds each asynchronous load until the test completes it, and counts the
// references it handed out per path, as the resource manager's addressable counts do.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/Font.h"
#include "frame/pool/IResourceLoading.h"

namespace QV::test {

class FakeResourceLoading : public IResourceLoading {
  public:
    struct Pending {
        std::string path;
        LoadCallback callback;
    };

    std::map<std::string, engine::AssetPtr> assets;  // what each path holds; a missing path fails
    std::map<std::string, int> references;
    std::vector<Pending> pending;

    void AddFont(const std::string& path) { assets[path] = std::make_shared<engine::FontAsset>(path); }

    void LoadAsync(const std::string& path, std::string_view, LoadCallback callback) override {
        pending.push_back({path, std::move(callback)});
    }
    engine::AssetPtr LoadSync(const std::string& path, std::string_view) override {
        const auto it = assets.find(path);
        if (it == assets.end()) return nullptr;
        ++references[path];
        return it->second;
    }
    void Unload(const std::string& path) override { --references[path]; }

    // Completes the index-th load asked for (in asking order), once.
    void Complete(size_t index) {
        Pending& p = pending.at(index);
        LoadCallback callback = std::move(p.callback);
        ASSERT_TRUE(callback) << "completed twice: " << p.path;
        const auto it = assets.find(p.path);
        if (it == assets.end()) {
            callback(p.path, nullptr);
            return;
        }
        ++references[p.path];
        callback(p.path, it->second);
    }

    int TotalReferences() const {
        int total = 0;
        for (const auto& [path, count] : references) total += count;
        return total;
    }
};

}  // namespace QV::test
