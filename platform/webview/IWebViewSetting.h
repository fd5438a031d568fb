#pragma once
// The native view's placement and settings. Sizes and points are screen pixels from the top-left corner.
// Main thread.

#include <string>

namespace QVFramework::WebView {

class IWebViewSetting {
  public:
    virtual ~IWebViewSetting() = default;
    virtual void SetSize(int width, int height) = 0;
    virtual void SetPoint(float x, float y) = 0;
    virtual void SetUserAgent(const std::string& userAgent) = 0;
    // "" without a native view.
    virtual std::string GetUserAgent() = 0;
    virtual void SetDefaultFontSize(float size) = 0;
    virtual void SetZoomable(bool able) = 0;
    virtual void CallJsFunc(const std::string& msg) = 0;
    virtual void CanGoBack(bool goBack) = 0;
    virtual void SetOrientation(int orientation) = 0;
    virtual void ShowBackAndForwardBtn(bool isShow) = 0;
};

}  // namespace QVFramework::WebView
