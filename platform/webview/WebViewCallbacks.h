#pragma once
// The eight callbacks a platform proxy holds and the queue it hands them through. The destroy callback's
// arguments differ by platform (the Apple holders pass the view along).

#include <functional>
#include <string>

#include "platform/webview/EngineThreadModule.h"

namespace QVFramework::WebView {

template <typename... DestroyArgs>
struct WebViewCallbacks {
    EngineThreadModule queue;
    std::function<void(const std::string&)> onPageStartAction;
    std::function<void(const std::string&, float)> onPageProgressChangedAction;
    std::function<void(const std::string&, int, const std::string&)> onPageErrorAction;
    std::function<void(const std::string&)> onPageFinishAction;
    std::function<void(const std::string&)> onMessageReceivedAction;
    std::function<void(const std::string&)> onJsFuncCallAction;
    std::function<void(DestroyArgs...)> onDestroyAction;
    std::function<void()> onHideAction;
};

}  // namespace QVFramework::WebView
