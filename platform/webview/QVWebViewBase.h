#pragma once
// The native view's callbacks, as the facade receives them (main thread, from the view's queue).

#include <string>

namespace QVFramework::WebView::Runtime::Base {

class QVWebViewBase {
  public:
    virtual ~QVWebViewBase() = default;

    virtual void OnPageStart(const std::string& url) = 0;
    virtual void OnPageProgressChanged(const std::string& url, float process) = 0;
    virtual void OnPageError(const std::string& url, int code, const std::string& msg) = 0;
    virtual void OnPageFinish(const std::string& url) = 0;
    virtual void OnMessageReceived(const std::string& msg) = 0;
    virtual void OnJsFuncCall(const std::string& msg) = 0;
    // The object form is the iOS and macOS holders' (they pass the view along); nothing drives them.
    virtual void OnDestroy(const void* obj) = 0;
    virtual void OnDestroy() = 0;
    virtual void OnHide() = 0;
};

}  // namespace QVFramework::WebView::Runtime::Base
