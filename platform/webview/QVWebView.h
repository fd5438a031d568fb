#pragma once
// The scripts' web view: forwards to the native view and turns its callbacks into settable callbacks, run on
// the thread that calls Update (the main thread). Messages and JavaScript calls from the page reach the
// scripts only while the page last reported is https on a host the scripts loaded or one of the setting
// "webview.messageHosts"; others are dropped with a warning naming the host. Dropped without Dispose, the
// native view is still destroyed once. Main thread.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/webview/QVWebViewBase.h"

namespace QVFramework::WebView {

class AndroidWebViewNative;
class IWebView;
class IWebViewSetting;

class QVWebView : public Runtime::Base::QVWebViewBase, public std::enable_shared_from_this<QVWebView> {
  public:
    using FacadeAction = std::function<void(const std::shared_ptr<QVWebView>&)>;

    QVWebView();
    ~QVWebView() override;
    QVWebView(const QVWebView&) = delete;
    QVWebView& operator=(const QVWebView&) = delete;

    std::function<void(const std::string&)> ActionOnPageStart;
    std::function<void(const std::string&, float)> ActionOnPageProgressChanged;
    std::function<void(const std::string&, int, const std::string&)> ActionOnPageError;
    std::function<void(const std::string&)> ActionOnPageFinish;
    std::function<void(const std::string&)> ActionOnMessageReceived;
    std::function<void(const std::string&)> ActionOnJsFuncCall;
    // Receive the facade (null when it is not held by a std::shared_ptr).
    FacadeAction ActionOnDestroy;
    FacadeAction ActionOnHide;
    // Settable; nothing raises them.
    std::function<void(bool)> SupportTurnWindowAction;
    std::function<void()> IsCanBackAction;
    std::function<void()> WebNeedRotate;

    // Null once disposed.
    IWebView* GetIWebView() const { return webView_; }
    IWebViewSetting* GetIWebViewSetting() const { return webViewSetting_; }
    bool Disposed() const { return disposed_; }

    void Load(const std::string& url);
    void Show(bool hideNavigationBar);
    void Refresh();
    void Hide();
    void GetUrl();
    void SetPoint(float x, float y);
    void SetSize(int w, int h);
    // Runs the callbacks the SDK queued since the last call.
    void Update();
    void Stop();
    void GoForward();
    void GoBack();
    void SetUserAgent(const std::string& userAgent);
    std::string GetUserAgent();
    void SetDefaultFontSize(float size);
    void SetZoomable(bool able);
    void CallJsFunc(const std::string& msg);
    void CanGoBack(bool goBack);
    // 1 for true, 0 for false.
    void SetOrientation(bool flag);
    void ShowBackAndForwardBtn(bool isShow);
    void Destroy() { Dispose(); }
    void Dispose();

    void OnPageStart(const std::string& url) override;
    void OnPageProgressChanged(const std::string& url, float process) override;
    void OnPageError(const std::string& url, int code, const std::string& msg) override;
    void OnPageFinish(const std::string& url) override;
    void OnMessageReceived(const std::string& msg) override;
    void OnJsFuncCall(const std::string& msg) override;
    void OnDestroy(const void* obj) override;
    void OnDestroy() override;
    void OnHide() override;

  protected:
    virtual void Dispose(bool disposing);

  private:
    void InitCallback();
    // The page last reported may talk to the scripts; otherwise the drop is logged.
    bool PageMayTalk(const char* what);

    std::unique_ptr<AndroidWebViewNative> native_;
    IWebView* webView_ = nullptr;                // native_, or null once disposed
    IWebViewSetting* webViewSetting_ = nullptr;  // native_, or null once disposed
    bool disposed_ = false;
    std::set<std::string> loadedHosts_;  // lower case
    std::string pageUrl_;                // the last one a page callback reported
};

// The host of an https address, lower case; "" for anything else.
std::string HttpsHostOf(const std::string& url);

}  // namespace QVFramework::WebView
