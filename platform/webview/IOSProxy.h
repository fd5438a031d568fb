#pragma once
// The iOS view's callback holder: a queue and the callbacks, and nothing that drives them.

#include "platform/webview/WebViewCallbacks.h"

namespace QVFramework::WebView {

class IOSProxy : public WebViewCallbacks<const void*> {};

}  // namespace QVFramework::WebView
