#pragma once
// Pictures from web addresses for the interface: each downloaded once, kept on disk under its key (the
// upper-case MD5 of the absolute address) + ".png" in the persistent data folder's "DownLoadImage/", decoded
// into one texture per address shared by count, and a second request for an address joins the download
// already running. Each loader handles one request on an object of its own, destroyed 0.5 s after it
// finishes. Main thread only: the static state has no locks.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Routine.h"
#include "engine/render/Texture.h"

namespace QV::UIFramework {

class DownLoadImageFromUrl : public engine::Component {
  public:
    // An address's texture and the loads not yet released.
    struct ReferenceTexture2D {
        std::unique_ptr<engine::Texture> Texture2D;  // none while a transfer runs or after a failed one
        int ReferenceCount = 0;
    };

    // Switches the loader's information and error logs on.
    bool enableLog = false;

    static DownLoadImageFromUrl* Get();

    DownLoadImageFromUrl* Load(std::string url);
    DownLoadImageFromUrl* WithStartAction(std::function<void()> action);
    DownLoadImageFromUrl* WithDownloadedAction(std::function<void(engine::Texture*)> action);
    DownLoadImageFromUrl* WithDownloadStatusAction(std::function<void(int)> action);
    DownLoadImageFromUrl* WithLoadedAction(std::function<void(engine::Texture*)> action);
    DownLoadImageFromUrl* WithErrorAction(std::function<void(const std::string&)> action);
    DownLoadImageFromUrl* SetCached(bool cached);
    void StartLoad();

    const std::string& Url() const { return url; }
    const std::string& UniqueHash() const { return uniqueHash; }
    const std::string& AbsoluteFilePath() const { return absoluteFilePath; }
    bool Cached() const { return cached; }

    // The key of a text: MD5 of its characters as ASCII (any other character counts as '?'), upper-case.
    static std::string CreateMD5(std::string_view text);
    // The persistent data folder + "/DownLoadImage/".
    static std::string FilePath();
    static void DestroyTexture2D(engine::Texture* texture);
    // Releases one use of the text's texture; the text is keyed as given.
    static void ClearCache(std::string_view url);
    static void ClearAllLoadedSpriteCached();
    static void ClearAllCachedFiles();
    // The record of a key, or null.
    static const ReferenceTexture2D* Record(const std::string& key);
    static bool IsDownloading(const std::string& key);

    void OnUpdate() override;
    void OnDestroy() override;

  private:
    static std::unordered_map<std::string, ReferenceTexture2D>& loadedTextureDic();
    static std::unordered_map<std::string, engine::Ref<DownLoadImageFromUrl>>& underDownloadProcesses();

    engine::Routine Transfer(bool local);
    // What the running transfer hands over: the texture (or none) for this loader and those chained on it.
    void Arrive(std::unique_ptr<engine::Texture> texture);
    // The completion handler of one loader; `arrived` owns the texture until a record takes it.
    void Complete(engine::Texture* texture, std::unique_ptr<engine::Texture>& arrived);
    void LoadedPath(engine::Texture* texture);
    void ErrorPath(const std::string& message);
    void Finish();
    // Leaves the running list and completes the chained loaders with none.
    void AbandonTransfer();
    void LogInfo(std::string_view text) const;

    bool cached = true;
    bool started_ = false;
    static constexpr double kDestroyDelaySeconds = 0.5;  // real time from the finish to the object's end

    bool finished_ = false;
    double finishedAt_ = 0.0;
    std::string url;
    std::string uniqueHash;
    std::string absoluteFilePath;
    std::function<void()> onStartAction;
    std::function<void(engine::Texture*)> onDownloadedAction;
    std::function<void(engine::Texture*)> onLoadedAction;
    std::function<void(int)> loadStatusAction;
    std::function<void(const std::string&)> onErrorAction;
    std::vector<engine::Ref<DownLoadImageFromUrl>> chained_;  // loaders completing with this one's transfer
};
QV_DESCRIBE_EMPTY(DownLoadImageFromUrl)

}  // namespace QV::UIFramework
