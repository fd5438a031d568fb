#pragma once
// Asynchronous bundle opens and asset loads over engine::Bundle. A request started in frame n completes in
// the AsyncQueue pass of frame n + 1, or at once when its result is read (reading finishes it). Completion
// callbacks run when it completes; one added to a completed request runs inside the call that adds it.
// Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Bundle.h"
#include "engine/core/Asset.h"
#include "engine/core/Object.h"

namespace engine {

class Type;

class AsyncRequest : public std::enable_shared_from_this<AsyncRequest> {
  public:
    virtual ~AsyncRequest() = default;
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    bool IsDone() const { return done_; }
    // 0 until done, then 1: the work happens in one step.
    float Progress() const { return done_ ? 1.0f : 0.0f; }
    void OnCompleted(std::function<void(AsyncRequest&)> callback);

  protected:
    AsyncRequest() = default;
    // Posts the completing step; call once, after construction through a shared_ptr.
    void Schedule();
    // Runs the work and the callbacks, once.
    void Finish();
    virtual void Execute() = 0;

  private:
    bool done_ = false;
    std::vector<std::function<void(AsyncRequest&)>> callbacks_;
};

class BundleOpenRequest : public AsyncRequest {
  public:
    // Opens the bundle file at path (engine::Bundle::LoadFromFile, which logs a failure).
    static std::shared_ptr<BundleOpenRequest> Start(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    // Finishes the open when it has not finished yet; empty when it failed.
    Ref<Bundle> GetBundle();

  private:
    explicit BundleOpenRequest(std::filesystem::path path) : path_(std::move(path)) {}
    void Execute() override;

    std::filesystem::path path_;
    Ref<Bundle> bundle_;
};

class AssetLoadRequest : public AsyncRequest {
  public:
    // Assets whose type is not assignable to type are left out (null type: all). An unloaded bundle gives
    // nothing.
    static std::shared_ptr<AssetLoadRequest> Load(Ref<Bundle> bundle, std::string name, const Type* type);
    // The named main asset followed by its sub-assets.
    static std::shared_ptr<AssetLoadRequest> LoadWithSubAssets(Ref<Bundle> bundle, std::string name,
                                                               const Type* type);
    // Every main asset, each followed by its sub-assets.
    static std::shared_ptr<AssetLoadRequest> LoadAll(Ref<Bundle> bundle, const Type* type);

    // Both finish the load when it has not finished yet. GetAsset is the first of AllAssets, or empty.
    Ref<Asset> GetAsset();
    const std::vector<Ref<Asset>>& AllAssets();

  private:
    enum class Mode { One, WithSubAssets, All };
    AssetLoadRequest(Ref<Bundle> bundle, std::string name, const Type* type, Mode mode)
        : bundle_(std::move(bundle)), name_(std::move(name)), type_(type), mode_(mode) {}
    static std::shared_ptr<AssetLoadRequest> Make(Ref<Bundle> bundle, std::string name, const Type* type,
                                                  Mode mode);
    void Execute() override;

    Ref<Bundle> bundle_;
    std::string name_;
    const Type* type_;
    Mode mode_;
    std::vector<Ref<Asset>> assets_;
};

}  // namespace engine
