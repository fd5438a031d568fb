/*
 * Posts JSON from a coroutine on a component that is found in the world or made on demand, and
 * hands the finished request to one of two callbacks.
 */
#include "net/log/EngQVCoreService.h"

#include <utility>

#include "engine/core/Node.h"
#include "engine/core/World.h"

namespace QV::Log {

EngQVCoreService* EngQVCoreService::Instance() {
    if (auto* found = engine::World::Current().FindFirst<EngQVCoreService>()) return found;
    engine::Node* node = engine::Node::Create(kObjectName);
    node->SetSurvivesSceneLoads(true);
    return node->AddComponent<EngQVCoreService>();
}

void EngQVCoreService::StartHttpRequest(std::string url, std::string json, Callback onComplete,
                                        Callback onError) {
    StartRoutine(PostJson(std::move(url), std::move(json), std::move(onComplete), std::move(onError)));
}

// Taken by value so that the coroutine's frame owns the texts and callbacks while it is suspended;
// references could dangle.
engine::Routine EngQVCoreService::PostJson(std::string url, std::string json, Callback onComplete,
                                           Callback onError) {
    // Ends before a request exists, so neither callback runs for an empty text.
    if (json.empty()) co_return;
    auto request =
        engine::WebRequest::Post(std::move(url), std::move(json), "application/json;charset=utf-8");
    request.SetChunkedTransfer(true);
    request.SetTimeoutSeconds(kTimeoutSeconds);
    request.SetRequestHeader("Content-Type", "application/json;charset=utf-8");
    request.Send();
    co_await request;
    // Every finished request reports itself done; a failed one goes to onError so failures are not
    // reported as successes.
    if (request.Result() == engine::WebResult::Success) {
        // The request lives in this coroutine's frame: a callback must not keep the reference.
        if (onComplete) onComplete(request);
    } else if (onError) {
        onError(request);
    }
}

}  // namespace QV::Log
