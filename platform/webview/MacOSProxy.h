#pragma once
// The macOS view's callback holder: a queue and the callbacks, and nothing that drives them.

#include "platform/webview/WebViewCallbacks.h"

namespace QVFramework::WebView {

class MacOSProxy : public WebViewCallbacks<const void*> {};

}  // namespace QVFramework::WebView
