#pragma once
// The native view's navigation and display. Main thread.

#include <string>

namespace QVFramework::WebView {

class IWebView {
  public:
    virtual ~IWebView() = default;
    virtual void Initialize() = 0;
    virtual void Load(const std::string& url) = 0;
    virtual std::string GetUrl() = 0;
    virtual void Show(bool hideNavigationBar) = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual void GoForward() = 0;
    virtual void GoBack() = 0;
    virtual void Hide() = 0;
    // Runs the callbacks the SDK queued since the last call.
    virtual void Update() = 0;
    // The SDK destroyed the view: drop it without destroying it again.
    virtual void OnDestroy() = 0;
};

}  // namespace QVFramework::WebView
