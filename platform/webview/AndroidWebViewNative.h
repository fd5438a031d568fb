#pragma once
// The native view over the SDK's Java class "com.qv.wsdk.function.webview.manager.QvWebViewHelper", driven
// by method name. Without the Java object (no bridge, no SDK class, or creation failed) every operation does
// nothing. Dropped without Dispose, it still destroys the Java view once, so none is left on the screen.
// Main thread.

#include <memory>
#include <string>

#include "engine/native/NativeValue.h"
#include "platform/webview/IWebView.h"
#include "platform/webview/IWebViewSetting.h"
#include "platform/webview/NativeBase.h"

namespace engine {
class NativeObject;
}

namespace QVFramework::WebView {

class AndroidWebViewNative : public NativeBase, public IWebView, public IWebViewSetting {
  public:
    AndroidWebViewNative() = default;
    ~AndroidWebViewNative() override;
    AndroidWebViewNative(const AndroidWebViewNative&) = delete;
    AndroidWebViewNative& operator=(const AndroidWebViewNative&) = delete;

    // Makes the Java object, calls "create" and hands it the proxy; a failure leaves it absent.
    void Initialize() override;
    // Keeps the address, also without a Java object.
    void Load(const std::string& url) override;
    std::string GetUrl() override { return url_; }
    void Show(bool hideNavigationBar) override;
    void Refresh() override;
    void Stop() override;
    void GoForward() override;
    void GoBack() override;
    void Hide() override;
    void Update() override;
    void OnDestroy() override;
    // Calls "destroy" and drops the Java object, once.
    void Dispose();

    void SetSize(int width, int height) override;
    void SetPoint(float x, float y) override;
    void SetUserAgent(const std::string& userAgent) override;
    std::string GetUserAgent() override;
    void SetDefaultFontSize(float size) override;
    void SetZoomable(bool able) override;
    void CallJsFunc(const std::string& msg) override;
    void CanGoBack(bool goBack) override;
    void SetOrientation(int orientation) override;
    void ShowBackAndForwardBtn(bool isShow) override;

    bool HasJavaObject() const { return javaObject_ != nullptr; }
    bool Disposed() const { return disposed_; }

  private:
    // Nothing without the Java object; what the Java side throws is logged, as a call that did nothing.
    engine::NativeValue Call(const char* method, const engine::NativeArgs& args = {});

    std::shared_ptr<engine::NativeObject> javaObject_;
    bool disposed_ = false;
    std::string url_;
};

}  // namespace QVFramework::WebView
