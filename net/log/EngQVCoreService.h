#pragma once
// A small engine component that posts JSON over HTTP; kept across scene loads.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"

namespace QV::Log {

class EngQVCoreService : public engine::Component {
  public:
    using Callback = std::function<void(const engine::WebRequest&)>;

    static constexpr const char* kObjectName = "EngQVCoreService";
    static constexpr int kTimeoutSeconds = 30;

    // Found in the world, or made on an object "EngQVCoreService" that survives scene loads. Main thread.
    static EngQVCoreService* Instance();

    // POSTs `json` (chunked, 30 s, "application/json;charset=utf-8"); an empty text sends nothing. When it
    // has finished, onComplete gets the request when it succeeded, onError otherwise; then it is disposed.
    void StartHttpRequest(std::string url, std::string json, Callback onComplete, Callback onError);

  private:
    static engine::Routine PostJson(std::string url, std::string json, Callback onComplete, Callback onError);
};

QV_DESCRIBE_EMPTY(EngQVCoreService)

}  // namespace QV::Log
