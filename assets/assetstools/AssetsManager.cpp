/*
 * Starts asset loads, instantiations and catalog loads through engine::Addressables and hands
 * their results to callbacks, awaiting tasks or synchronous callers. Callback requests are known
 * by an id that stays in a static table while they are pending; cancelling removes the id, and a
 * completion that no longer finds it releases its result. Results queued in collections are
 * delivered by OnLateStep, which also fires the start-up callback once both the catalogs and the
 * resource setup are ready. Init must therefore be followed by regular OnLateStep calls.
 */
#include "assets/assetstools/AssetsManager.h"

#include <cassert>
#include <coroutine>
#include <filesystem>
#include <fstream>
#include <streambuf>

#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/assetstools/QVAssetBundlePath.h"
#include "assets/assetstools/QVAssetsConfig.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/content/Application.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/ExceptionText.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "frame/base/FrameHooks.h"
#include "frame/io/AndroidFileStream.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtility.h"

namespace QV::Asset {

namespace {

constexpr int kAndroidPlatform = 11;

// Reads a package file of the Android build through the package reader.
class AndroidStreamBuffer : public std::streambuf {
  public:
    explicit AndroidStreamBuffer(const std::string& path)
        : stream_(path, QVFramework::FileSystemAccess::Read, false) {}

  protected:
    // Called when the buffered bytes are used up; refills the whole buffer. A read of zero or less
    // ends the stream, so a read error looks like the end of the file to the consumer. to_int_type
    // keeps a byte 0xFF apart from the end marker, which a plain conversion of a signed char could
    // not.
    int_type underflow() override {
        const int read =
            stream_.Read(reinterpret_cast<uint8_t*>(buffer_), 0, static_cast<int>(sizeof buffer_));
        if (read <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + read);
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    QVFramework::AndroidFileStream stream_;
    char buffer_[QVFramework::AndroidFileStream::kCacheSize];
};

class AndroidInputStream : public std::istream {
  public:
    // The base is built before buffer_ exists, so it starts with a null buffer, which sets the
    // stream's bad bit. Attaching the real buffer in the body also clears that state.
    explicit AndroidInputStream(const std::string& path) : std::istream(nullptr), buffer_(path) {
        rdbuf(&buffer_);
    }

  private:
    AndroidStreamBuffer buffer_;
};

// Returns null with the reason in error when the file can't be opened, read or decoded. The
// catalog is read into memory first and decoded from there.
std::shared_ptr<engine::ResourceLocationMap> ReadBinaryCatalog(const std::string& path, std::string& error) {
    std::unique_ptr<std::istream> stream = AssetsManager::CreateStream(path);
    if (!stream) {
        error = "cannot open the file";
        return nullptr;
    }
    std::string bytes;
    if (!CustomCatalogSerializer::ReadCatalogBytes(*stream, bytes, &error)) return nullptr;
    // Closes the file before decoding, which needs only bytes. That string is declared ahead of
    // the reader and so outlives it.
    stream.reset();
    BinaryReader reader(bytes);
    return CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
}

// co_await inside a task: sends the request and resumes once it completed, from the asynchronous queue so
// that the request is never disposed inside its own completion.
class WebRequestAwaiter {
  public:
    explicit WebRequestAwaiter(engine::WebRequest& request) : request_(request) {}
    // A request that is already done skips the suspension, and with it the queue.
    bool await_ready() const { return request_.IsDone(); }
    bool await_suspend(std::coroutine_handle<> awaiter) {
        auto frame = std::make_shared<engine::detail::SuspendedFrame>(awaiter);
        // Set before Send, so that a completion arriving during Send is not missed. The callback
        // only posts; the coroutine, which owns the request, continues later from the queue.
        request_.SetOnComplete(
            [frame](const engine::WebResponse&) { engine::AsyncQueue::Post([frame] { frame->Resume(); }); });
        // True leaves the coroutine suspended until the posted resume. If sending is refused, the
        // callback is taken off and false continues the coroutine at once, which then finds out
        // from the request's result.
        if (request_.Send()) return true;
        request_.SetOnComplete(nullptr);
        return false;
    }
    void await_resume() const noexcept {}

  private:
    engine::WebRequest& request_;
};

// The path and callback are taken by value because the coroutine can outlive the call that started
// it. A failed download or an undecodable body ends the task with an exception, and the callback
// is then not run: here it means success, unlike in UpdateLocationData.
engine::Task<void> FetchWebGLCatalog(std::string path, std::function<void()> callback) {
    engine::WebRequest request = engine::WebRequest::Get(path);
    co_await WebRequestAwaiter(request);
    if (request.Result() != engine::WebResult::Success)
        throw std::runtime_error("[AssetsManager] LoadWebGLCatalog failed: " + path + ": " + request.Error());
    // Decodes from the request's body; the request lives in the coroutine's frame until the
    // function ends.
    BinaryReader reader(request.Body());
    std::string error;
    const auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    if (!map) throw std::runtime_error("[AssetsManager] LoadWebGLCatalog cannot read " + path + ": " + error);
    engine::Addressables::AddResourceLocator(map);
    if (callback) callback();
}

}  // namespace

// Hands the collections of both lists back to the pool, so results still waiting for OnLateStep
// are not delivered by this manager.
AssetsManager::~AssetsManager() {
    for (IAsyncResultType* collection : pendingAsyncResultList)
        QVFramework::ReferencePool::Release(collection);
    for (IAsyncResultType* collection : asyncResultDic) QVFramework::ReferencePool::Release(collection);
}

void AssetsManager::LogError(std::string_view text) {
    QVFramework::QVLog::Error(text);
}

void AssetsManager::LogError(const std::exception_ptr& error) {
    LogError(engine::ExceptionText(error));
}

// Chooses the release that matches how the object was made: nodes come from InstantiateAsync and
// go back as instances, everything else as a loaded asset. Null is accepted, so callers can pass
// the result of a failed load directly.
void AssetsManager::ReleaseResult(engine::Object* result) {
    if (result == nullptr) return;
    if (auto* instance = dynamic_cast<engine::Node*>(result))
        engine::Addressables::ReleaseInstance(instance);
    else
        engine::Addressables::Release(result);
}

// Handle-based requests

int64_t AssetsManager::LoadAssetAsync(const std::string& path, Complete<engine::Object> complete) {
    return LoadAssetAsync<engine::Object>(path, std::move(complete));
}

int64_t AssetsManager::InstantiateAsync(const std::string& path, Complete<engine::Node> complete) {
    // The lambda holds the caller's path by reference, so StartRequest has to run it before
    // returning rather than store it.
    return StartRequest<engine::Node>(path, std::move(complete), [&path] {
        return engine::Addressables::InstantiateAsync(path, {}, true);
    });
}

int64_t AssetsManager::InstantiateAsyncWithParent(const std::string& path, engine::Node* parent,
                                                  bool worldStay, Complete<engine::Node> complete) {
    // Captures this call's own parameters by reference, which again relies on the lambda being run
    // before the function returns.
    return StartRequest<engine::Node>(path, std::move(complete), [&] {
        return engine::Addressables::InstantiateAsync(
            path, engine::InstantiationParameters::Under(parent, worldStay), true);
    });
}

int64_t AssetsManager::InstantiateAsyncWithParams(const std::string& path, glm::vec3 position,
                                                  glm::quat rotation, engine::Node* parent,
                                                  Complete<engine::Node> complete) {
    return StartRequest<engine::Node>(path, std::move(complete), [&] {
        return engine::Addressables::InstantiateAsync(
            path, engine::InstantiationParameters::At(position, rotation, parent), true);
    });
}

// Does its own bookkeeping instead of using StartRequest, and puts no record in LoadingHandleDic.
// Such a request can be cancelled by id, but CompleteAsyncLoad finds nothing for it and returns
// null.
int64_t AssetsManager::LoadSpriteAsync(const std::string& path, Complete<engine::Asset> complete) {
    // Starts out invalid so that the catch block has a defined id to remove even if
    // AddLoadingHandle itself throws.
    int64_t id = InvalidHandleId;
    try {
        // The id is registered before the load starts, so a completion that comes at once already
        // finds it. An empty path is then thrown into the same catch block as an engine failure:
        // logged, answered with null, and the returned id is no longer pending.
        id = AddLoadingHandle();
        if (path.empty()) throw std::invalid_argument("[AssetsManager] the asset path is empty");
        const engine::OperationHandle operation =
            engine::Addressables::LoadAssetAsync(path, engine::EngineTypes::Sprite());
        // The callback is copied, not moved, because the catch block still needs it.
        operation.OnCompleted([id, complete](const engine::OperationHandle& done) {
            engine::Asset* sprite = done.Result().Get<engine::Asset>();
            // A missing id means the request was cancelled meanwhile: nobody is waiting for the
            // sprite, so it is released and the callback stays silent.
            if (!LoadingAssetHandle.Contains(id)) {
                ReleaseResult(sprite);
                return;
            }
            // Removed before the callback runs, so inside it the request already counts as
            // finished, and cancelling its id there only logs the warning.
            RemoveLoadingHandle(id);
            if (complete) complete(sprite);
        });
    } catch (...) {
        RemoveLoadingHandle(id);
        LogError(std::current_exception());
        if (complete) complete(nullptr);
    }
    return id;
}

// Control of requests

void AssetsManager::CancelLoad(int64_t handleId) {
    // Only forgets the id; the engine's operation runs on, and its completion notices the missing
    // id. Cancelling twice, or after completion, reaches the warning below.
    if (LoadingAssetHandle.Contains(handleId)) {
        RemoveLoadingHandle(handleId);
        return;
    }
    engine::Log::Warning(QVFramework::QVUtility::Format("Try to cancel a non exist handle {0}", handleId));
}

// Finishes a recorded request now and returns its object; null for an id without a record, whether
// unknown, cancelled or already finished.
engine::Object* AssetsManager::CompleteAsyncLoad(int64_t handleId) {
    // This points into the table's storage, so it is followed once, for Complete, and not touched
    // after the removals below.
    IAsyncLoadCache* const* record = LoadingHandleDic.Find(handleId);
    if (record == nullptr) return nullptr;
    engine::Object* result = (*record)->Complete();
    CancelLoad(handleId);
    // The object is returned directly, so the id's entry is also taken out of the waiting
    // collections. Those belong to the instance while the id tables are static, hence the check
    // that a manager exists.
    if (AssetsManager* manager = Instance()) manager->RemoveWaitingInvokeResult(handleId);
    return result;
}

// The counter only moves up here, so an id is not handed out twice and the ids arrive in
// increasing order. It advances after Add, so a throwing Add uses up no number.
int64_t AssetsManager::AddLoadingHandle() {
    const int64_t id = LoadingHandlerId;
    LoadingAssetHandle.Add(id);
    ++LoadingHandlerId;
    return id;
}

void AssetsManager::RemoveLoadingHandle(int64_t handleId) {
    // Must come first: RemoveAsyncHandler looks in this table to decide what happens to the
    // record. In the reverse order a cancelled request would be parked in detachedRequests instead
    // of going back to the pool.
    LoadingAssetHandle.Remove(handleId);
    RemoveAsyncHandler(handleId);
}

void AssetsManager::RemoveAsyncHandler(int64_t handleId) {
    // Take moves the record out and leaves the pointer null when there is none, so calling this
    // for an id without a record does nothing.
    if (IAsyncLoadCache* record = nullptr; LoadingHandleDic.Take(handleId, record)) {
        record->listed_ = false;
        // A record whose result waits in a collection goes back once its walk is through with it; one whose
        // id is still pending keeps its callback for the completion.
        if (record->queued_) return;
        // Called directly for a pending id, say 7, the record moves to detachedRequests under 7.
        // Called through RemoveLoadingHandle, 7 is already gone from the pending ids and the
        // record returns to the pool.
        if (LoadingAssetHandle.Contains(handleId))
            detachedRequests.emplace(handleId, record);
        else
            QVFramework::ReferencePool::Release(record);
    }
}

void AssetsManager::RemoveWaitingInvokeResult(int64_t handleId) {
    // Both lists are searched because an id's result can sit in a collection still waiting for the
    // next step or in one that OnLateStep is walking right now.
    for (IAsyncResultType* collection : pendingAsyncResultList) collection->RemoveAsyncOp(handleId);
    for (IAsyncResultType* collection : asyncResultDic) collection->RemoveAsyncOp(handleId);
}

// Delivers queued results, then checks whether start-up is complete. The start-up callback thus
// runs from the step, after that step's results.
void AssetsManager::OnLateStep() {
    if (!pendingAsyncResultList.empty()) {
        asyncResultDic.clear();
        // The swap leaves the pending list empty before any callback runs, so whatever is added to
        // it during the walk waits for the next step and can't prolong this one.
        asyncResultDic.swap(pendingAsyncResultList);
    }
    if (!asyncResultDic.empty()) {
        // By index: a callback may complete a request, which marks records in these collections.
        for (size_t i = 0; i < asyncResultDic.size(); ++i) {
            asyncResultDic[i]->HandleAsyncOp();
            QVFramework::ReferencePool::Release(asyncResultDic[i]);
        }
        asyncResultDic.clear();
    }
    if (initFinishCallback && addressableReady && resourceReady) {
        // Moved out and cleared before the call, so it runs once, even if it throws or calls Init
        // again. The explicit null is needed because a moved-from function has no guaranteed
        // state.
        const std::function<void()> callback = std::move(initFinishCallback);
        initFinishCallback = nullptr;
        callback();
    }
}

// Awaitables and their fire-and-forget forms

engine::Task<engine::Ref<engine::Object>> AssetsManager::LoadAssetAsync(std::string path,
                                                                        engine::CancellationToken cts) {
    return LoadAssetAsync<engine::Object>(std::move(path), std::move(cts));
}

engine::Task<engine::Ref<engine::Node>> AssetsManager::InstantiateAsync(std::string path,
                                                                        engine::CancellationToken cts) {
    // This is not a coroutine: the instantiation starts when the function is called, not when the
    // task is awaited. The same holds for the two forms with placement below.
    return Await<engine::Node>(engine::Addressables::InstantiateAsync(path, {}, true), std::move(cts));
}

engine::Task<engine::Ref<engine::Node>> AssetsManager::InstantiateWithParentAsync(
    std::string path, engine::Ref<engine::Node> parent, bool worldStay, engine::CancellationToken cts) {
    return Await<engine::Node>(engine::Addressables::InstantiateAsync(
                                   path, engine::InstantiationParameters::Under(parent, worldStay), true),
                               std::move(cts));
}

engine::Task<engine::Ref<engine::Node>> AssetsManager::InstantiateWithParamsAsync(
    std::string path, glm::vec3 position, glm::quat rotation, engine::Ref<engine::Node> parent,
    engine::CancellationToken cts) {
    return Await<engine::Node>(
        engine::Addressables::InstantiateAsync(
            path, engine::InstantiationParameters::At(position, rotation, parent), true),
        std::move(cts));
}

engine::Task<void> AssetsManager::LoadAssetAsyncWrap(std::string path, Complete<engine::Object> callback) {
    return LoadAssetAsyncWrap<engine::Object>(std::move(path), std::move(callback));
}

engine::Task<void> AssetsManager::InstantiateAsyncWrap(std::string path, Complete<engine::Node> callback) {
    // The reference stays in the coroutine's frame while the callback uses the raw pointer. If the
    // awaited task throws, the callback is not called, and the exception stays with the returned
    // task.
    const engine::Ref<engine::Node> instance = co_await InstantiateAsync(std::move(path));
    if (callback) callback(instance.Get());
}

// Takes the parent as a Ref and the path by value, since both are kept in a coroutine that may
// outlast the caller's variables.
engine::Task<void> AssetsManager::InstantiateWithParentAsyncWrap(std::string path,
                                                                 engine::Ref<engine::Node> parent,
                                                                 bool worldStay,
                                                                 Complete<engine::Node> callback) {
    const engine::Ref<engine::Node> instance =
        co_await InstantiateWithParentAsync(std::move(path), parent, worldStay);
    if (callback) callback(instance.Get());
}

engine::Task<void> AssetsManager::InstantiateWithParamsAsyncWrap(std::string path, glm::vec3 position,
                                                                 glm::quat rotation,
                                                                 engine::Ref<engine::Node> parent,
                                                                 Complete<engine::Node> callback) {
    const engine::Ref<engine::Node> instance =
        co_await InstantiateWithParamsAsync(std::move(path), position, rotation, parent);
    if (callback) callback(instance.Get());
}

// The task is discarded, so the caller has no handle to cancel or await; the callback is the only
// sign of completion. The path is copied into the task, so the caller's string may go away at
// once.
void AssetsManager::LoadAssetAsyncWithCallback(const std::string& path, Complete<engine::Object> callback) {
    (void)LoadAssetAsyncWrap(path, std::move(callback));
}

void AssetsManager::InstantiateAsyncWithCallback(const std::string& path, Complete<engine::Node> callback) {
    (void)InstantiateAsyncWrap(path, std::move(callback));
}

// The raw parent pointer becomes a Ref when the task is created.
void AssetsManager::InstantiateWithParentAsyncWithCallback(const std::string& path, engine::Node* parent,
                                                           bool worldStay, Complete<engine::Node> callback) {
    (void)InstantiateWithParentAsyncWrap(path, parent, worldStay, std::move(callback));
}

void AssetsManager::InstantiateWithParamsAsyncWithCallback(const std::string& path, glm::vec3 position,
                                                           glm::quat rotation, engine::Node* parent,
                                                           Complete<engine::Node> callback) {
    (void)InstantiateWithParamsAsyncWrap(path, position, rotation, parent, std::move(callback));
}

// Synchronous loads

engine::Object* AssetsManager::LoadAssetSync(const std::string& path) {
    return LoadAssetSync<engine::Object>(path);
}

// Asks for the sprite type explicitly, as LoadSpriteAsync does.
engine::Asset* AssetsManager::LoadSpriteSync(const std::string& path) {
    return SyncResult<engine::Asset>(
        engine::Addressables::LoadAssetAsync(path, engine::EngineTypes::Sprite()));
}

engine::Node* AssetsManager::InstantiateSync(const std::string& path) {
    return SyncResult<engine::Node>(engine::Addressables::InstantiateAsync(path, {}, true));
}

engine::Node* AssetsManager::InstantiateSync(const std::string& path, glm::vec3 position, glm::quat rotation,
                                             engine::Node* parent) {
    return InstantiateWithParamsSync(path, position, rotation, parent);
}

engine::Node* AssetsManager::InstantiateWithParentSync(const std::string& path, engine::Node* parent,
                                                       bool worldStay) {
    return SyncResult<engine::Node>(engine::Addressables::InstantiateAsync(
        path, engine::InstantiationParameters::Under(parent, worldStay), true));
}

engine::Node* AssetsManager::InstantiateWithParamsSync(const std::string& path, glm::vec3 position,
                                                       glm::quat rotation, engine::Node* parent) {
    return SyncResult<engine::Node>(engine::Addressables::InstantiateAsync(
        path, engine::InstantiationParameters::At(position, rotation, parent), true));
}

// Does not look at the object's kind as ReleaseResult does: instantiated nodes belong in
// ReleaseInstance instead.
void AssetsManager::Release(engine::Object* obj) {
    engine::Addressables::Release(obj);
}

void AssetsManager::ReleaseInstance(engine::Node* instance) {
    engine::Addressables::ReleaseInstance(instance);
}

// Keys and locators

bool AssetsManager::CheckAssetsValid(const std::string& key) {
    std::vector<engine::LocationPtr> locations;
    // One locator that knows the key is enough. The locations it fills in are ignored, so this
    // tells that the key is catalogued, not that its file is present; CheckAssetsValidStrict tests
    // that too.
    for (const auto& locator : engine::Addressables::ResourceLocators())
        if (locator->Locate(key, engine::EngineTypes::Object(), locations)) return true;
    return false;
}

bool AssetsManager::CheckAssetsValidStrict(const std::string& key) {
    for (const auto& locator : engine::Addressables::ResourceLocators()) {
        // A fresh list for each locator, so only the locations of the locator being tested are
        // checked.
        std::vector<engine::LocationPtr> locations;
        // The first locator that knows the key decides alone: if one of its files is missing the
        // answer is false, even when a later locator lists the key as well.
        if (!locator->Locate(key, engine::EngineTypes::Object(), locations)) continue;
        for (const engine::LocationPtr& location : locations) {
            uint64_t offset = 0;
            // GetAssetPath also yields an offset into the file, which an existence test doesn't
            // need.
            const std::string file =
                QVAssetBundlePath::GetAssetPath(engine::Addressables::TransformInternalId(*location), offset);
            std::error_code ec;
            // With the error code a failed query doesn't throw; it counts as a missing file.
            if (!std::filesystem::exists(file, ec)) return false;
        }
        return true;
    }
    return false;
}

// Splits "atlas[icon]" with the brackets at 5 and 10 into "atlas" and the 4 characters from 6,
// "icon". Both outputs are reset first, so after false neither holds an old value.
bool AssetsManager::ExtractKeyAndSubKey(const std::optional<std::string>& text,
                                        std::optional<std::string>& mainKey,
                                        std::optional<std::string>& subKey) {
    mainKey.reset();
    subKey.reset();
    if (!text) return false;
    const size_t open = text->find('[');
    const size_t close = text->rfind(']');
    // Refuses "[x]", which has no main key, and "a]b[", whose last closing bracket precedes the
    // opening one. "a[]" passes with an empty sub key, and text after the last bracket is dropped.
    if (open == std::string::npos || open == 0 || close == std::string::npos || close < open) return false;
    mainKey = text->substr(0, open);
    subKey = text->substr(open + 1, close - open - 1);
    return true;
}

// Start-up and catalogs

void AssetsManager::Init(std::function<void()> callback) {
    // Once start-up is complete the callback runs inside this call; before that it is stored and
    // runs from OnLateStep.
    if (addressableReady && resourceReady) {
        if (callback) callback();
        return;
    }
    initFinishCallback = std::move(callback);
    // The handlers below can run long after this call, so they hold a Ref and test it before
    // setting a flag.
    const engine::Ref<AssetsManager> self(this);
    engine::Addressables::InitializeAsync().OnCompleted([self](const engine::OperationHandle& done) {
        if (done.IsValid()) done.Release();
        // The catalogs are read only after the engine's own initialization has completed, and
        // addressableReady follows when both have been tried.
        UpdateLocationData([self] {
            if (self) self->addressableReady = true;
        });
    });
    // Runs alongside the catalog loading, in either order. The hook's bool is not looked at: being
    // called back is what sets resourceReady. Without a hook this function doesn't set the flag.
    if (const auto& setup = QV::FrameHooks::Current().downloadSetup)
        setup(QVAssetsConfig::ReadWritePath(), QVAssetsConfig::ReadOnlyPath(),
              QVAssetsConfig::RuntimeDataPath(), [self](bool) {
                  if (self) self->resourceReady = true;
              });
}

void AssetsManager::UpdateLocationData(std::function<void()> callback) {
    // Without bundles the existing locators stay as they are, and the callback runs before this
    // function returns.
    if (!InternalUseAssetBundle) {
        if (callback) callback();
        return;
    }
    // GetAssetPath demands an offset to fill; the catalogs are opened by path alone and it is not
    // used further.
    uint64_t offset = 0;
    const std::string root = QVAssetsConfig::RuntimeDataPath() + "/";
    const std::string jsonPath = QVAssetBundlePath::GetAssetPath(root + std::string(CatalogLocation), offset);
    const std::string binaryPath =
        QVAssetBundlePath::GetAssetPath(root + std::string(CatalogBinaryLocation), offset);
    // Drops the old catalogs first, so their entries can't answer for keys of the new ones. Until
    // the new ones are added, lookups through the locators find none of their keys.
    engine::Addressables::ClearResourceLocators();
    // Whatever the JSON catalog's outcome, the binary one is read next.
    engine::LoadContentCatalogAsync(jsonPath, true)
        .OnCompleted([binaryPath, callback = std::move(callback)](const engine::OperationHandle&) {
            std::string error;
            if (const auto map = ReadBinaryCatalog(binaryPath, error))
                engine::Addressables::AddResourceLocator(map);
            else
                LogError("[AssetsManager] UpdateLocationData cannot read the catalog " + binaryPath + ": " +
                         error);
            // Called either way: start-up must not wait for ever on a faulty catalog.
            if (callback) callback();
        });
}

void AssetsManager::LoadWebGLCatalog(const std::string& path, std::function<void()> callback) {
    (void)FetchWebGLCatalog(path, std::move(callback));
}

// Returns null when the file can't be opened, on either route. Only Android paths under the
// streaming assets folder use the package reader, since those files lie inside the package;
// downloaded files on Android are ordinary files.
std::unique_ptr<std::istream> AssetsManager::CreateStream(const std::string& dataPath) {
    if (engine::Application::Platform() == kAndroidPlatform &&
        dataPath.starts_with(engine::Application::StreamingAssetsPath())) {
        // The package stream may throw while opening; turning that into null lets callers handle
        // both routes alike.
        try {
            return std::make_unique<AndroidInputStream>(dataPath);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // Binary mode keeps the catalog's bytes free of newline translation.
    auto stream = std::make_unique<std::ifstream>(dataPath, std::ios::binary);
    if (!*stream) return nullptr;
    return stream;
}

}  // namespace QV::Asset
