/*
 * Reads one URI per routine and reports the outcome through the caller's callbacks. LoadBytes
 * starts the routine and returns; Load sends the request, waits for it, copies the result out and
 * then calls back. OnRoot finds or adds the component that runs these routines.
 */
#include "download/resource/DefaultResourceHelper.h"

#include <chrono>
#include <utility>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/web/WebRequest.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/Stagework.h"

namespace QVFramework::Download {

LoadBytesCallbacks::LoadBytesCallbacks(SuccessCallback success, FailureCallback failure)
    : success_(std::move(success)), failure_(std::move(failure)) {
    // Refused here so that Load can call the success callback without testing it; only the failure
    // callback is tested there.
    if (!success_) throw StageworkException("Load bytes success callback is invalid.");
}

DefaultResourceHelper* DefaultResourceHelper::OnRoot() {
    // Looked up, not made: Stagework::Instance() would create the root, also after it was released at quit.
    Stagework* root = engine::World::Current().FindFirst<Stagework>();
    if (root == nullptr || root->GetNode() == nullptr) return nullptr;
    if (auto* found = root->GetNode()->GetComponent<DefaultResourceHelper>()) return found;
    return root->GetNode()->AddComponent<DefaultResourceHelper>();
}

void DefaultResourceHelper::LoadBytes(const std::string& filePath,
                                      const LoadBytesCallbacks& loadBytesCallbacks, std::any userData) {
    // The routine belongs to this component, which therefore has to stay on its node while a load
    // is under way.
    StartRoutine(Load(filePath, loadBytesCallbacks, std::move(userData)));
}

void DefaultResourceHelper::LoadRemoteBytes(const std::string& fileUri,
                                            const LoadBytesCallbacks& loadBytesCallbacks, std::any userData) {
    (void)fileUri;
    (void)loadBytesCallbacks;
    (void)userData;
    throw StageworkException("LoadRemoteBytes is not implemented.");
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's strings or callbacks could dangle after the first suspension.
engine::Routine DefaultResourceHelper::Load(std::string uri, LoadBytesCallbacks callbacks,
                                            std::any userData) {
    const auto started = std::chrono::steady_clock::now();
    engine::WebRequest request = engine::WebRequest::Get(uri);
    request.Send();
    co_await request;
    const bool success = request.Result() == engine::WebResult::Success;
    // Body and error text are copied out before the request is replaced below, since the callbacks
    // run after that.
    std::string body = success ? request.Response().body : std::string();
    const std::string error = success ? std::string() : request.Error();
    request = engine::WebRequest();  // disposed before either callback
    if (success) {
        const float seconds =
            std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
        callbacks.LoadBytesSuccessCallback()(uri, body, seconds, userData);
    } else if (callbacks.LoadBytesFailureCallback()) {
        callbacks.LoadBytesFailureCallback()(uri, error, userData);
    }
}

}  // namespace QVFramework::Download
