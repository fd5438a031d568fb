/*
 * Forwards script calls to one native view and carries that view's callbacks back to the scripts.
 * The constructor wires the proxies' callbacks to the On methods, and Update drains them on the
 * calling thread. Load collects https hosts and the page callbacks record the current address;
 * both feed the check that messages and JavaScript calls must pass. Dispose nulls the two
 * interface pointers, after which the forwarding methods do nothing, while the native object
 * itself stays until the facade goes.
 */
#include "platform/webview/QVWebView.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "frame/log/QVLog.h"
#include "platform/PlatformSettings.h"
#include "platform/webview/AndroidWebViewNative.h"
#include "platform/webview/FactoryManager.h"

namespace QVFramework::WebView {

// Cuts the address down step by step: scheme, path, user part, port, then case. An authority of
// "me@Shop:8443" becomes "Shop:8443", then "Shop", then "shop". Load and PageMayTalk both use it,
// so hosts are compared in one form.
std::string HttpsHostOf(const std::string& url) {
    constexpr std::string_view kScheme = "https://";
    // Eight characters or fewer cannot hold the scheme and a host, and the check keeps url[i] in
    // range in the loop below.
    if (url.size() <= kScheme.size()) return "";
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return "";
    // The authority ends at the first of these characters; without one it runs to the end of the
    // string.
    const size_t end = url.find_first_of("/?#", kScheme.size());
    std::string authority =
        url.substr(kScheme.size(), end == std::string::npos ? std::string::npos : end - kScheme.size());
    // The user part goes before the port because it may hold a colon itself: in "a:b@host:1",
    // cutting at the first colon first would leave "a".
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (const size_t colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
    // Goes through unsigned char because std::tolower is undefined for negative values other than
    // EOF.
    std::transform(authority.begin(), authority.end(), authority.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return authority;
}

// The order matters: CreateNative makes the proxies, InitCallback fills them in, and only then
// does Initialize hand the proxy to the Java side, so no callback can arrive before its handler is
// set.
QVWebView::QVWebView() {
    native_ = FactoryManager::Instance().CreateNative<AndroidWebViewNative>();
    InitCallback();
    webView_ = native_.get();
    webViewSetting_ = native_.get();
    webView_->Initialize();
}

QVWebView::~QVWebView() {
    // Dropped without Dispose: the native view's own destructor destroys the Java view once.
    disposed_ = true;
}

// The proxies call the facade only from the native view's Update, which the facade drives, so `this` is
// alive.
void QVWebView::InitCallback() {
    AndroidProxy& android = *native_->androidProxy;
    android.onPageStartAction = [this](const std::string& url) { OnPageStart(url); };
    android.onPageProgressChangedAction = [this](const std::string& url, float p) {
        OnPageProgressChanged(url, p);
    };
    android.onPageErrorAction = [this](const std::string& url, int code, const std::string& msg) {
        OnPageError(url, code, msg);
    };
    android.onPageFinishAction = [this](const std::string& url) { OnPageFinish(url); };
    android.onMessageReceivedAction = [this](const std::string& msg) { OnMessageReceived(msg); };
    android.onJsFuncCallAction = [this](const std::string& msg) { OnJsFuncCall(msg); };
    android.onDestroyAction = [this] { OnDestroy(); };
    android.onHideAction = [this] { OnHide(); };
    // The two Apple holders take copies of the same handlers. Only the destroy callback differs,
    // since theirs carries an object and needs the overload that accepts one.
    for (WebViewCallbacks<const void*>* apple :
         {static_cast<WebViewCallbacks<const void*>*>(native_->iosProxy.get()),
          static_cast<WebViewCallbacks<const void*>*>(native_->macOSProxy.get())}) {
        apple->onPageStartAction = android.onPageStartAction;
        apple->onPageProgressChangedAction = android.onPageProgressChangedAction;
        apple->onPageErrorAction = android.onPageErrorAction;
        apple->onPageFinishAction = android.onPageFinishAction;
        apple->onMessageReceivedAction = android.onMessageReceivedAction;
        apple->onJsFuncCallAction = android.onJsFuncCallAction;
        apple->onDestroyAction = [this](const void* obj) { OnDestroy(obj); };
        apple->onHideAction = android.onHideAction;
    }
}

void QVWebView::Load(const std::string& url) {
    // The host is noted before the load is forwarded, so it is known when the page first reports.
    // Hosts are never removed: after loading pages on two hosts, both stay accepted. An address
    // that is not https adds nothing but is still forwarded.
    if (const std::string host = HttpsHostOf(url); !host.empty()) loadedHosts_.insert(host);
    if (webView_) webView_->Load(url);
}
void QVWebView::Show(bool hideNavigationBar) {
    if (webView_) webView_->Show(hideNavigationBar);
}
void QVWebView::Refresh() {
    if (webView_) webView_->Refresh();
}
void QVWebView::Hide() {
    if (webView_) webView_->Hide();
}
void QVWebView::GetUrl() {
    if (webView_) webView_->GetUrl();
}
void QVWebView::SetPoint(float x, float y) {
    if (webViewSetting_) webViewSetting_->SetPoint(x, y);
}
void QVWebView::SetSize(int w, int h) {
    if (webViewSetting_) webViewSetting_->SetSize(w, h);
}
void QVWebView::Update() {
    // The last use of `this`: a callback may dispose the facade.
    if (webView_) webView_->Update();
}
void QVWebView::Stop() {
    if (webView_) webView_->Stop();
}
void QVWebView::GoForward() {
    if (webView_) webView_->GoForward();
}
void QVWebView::GoBack() {
    if (webView_) webView_->GoBack();
}
void QVWebView::SetUserAgent(const std::string& userAgent) {
    if (webViewSetting_) webViewSetting_->SetUserAgent(userAgent);
}
std::string QVWebView::GetUserAgent() {
    return webViewSetting_ ? webViewSetting_->GetUserAgent() : "";
}
void QVWebView::SetDefaultFontSize(float size) {
    if (webViewSetting_) webViewSetting_->SetDefaultFontSize(size);
}
void QVWebView::SetZoomable(bool able) {
    if (webViewSetting_) webViewSetting_->SetZoomable(able);
}
void QVWebView::CallJsFunc(const std::string& msg) {
    if (webViewSetting_) webViewSetting_->CallJsFunc(msg);
}
void QVWebView::CanGoBack(bool goBack) {
    if (webViewSetting_) webViewSetting_->CanGoBack(goBack);
}
void QVWebView::SetOrientation(bool flag) {
    if (webViewSetting_) webViewSetting_->SetOrientation(flag ? 1 : 0);
}
void QVWebView::ShowBackAndForwardBtn(bool isShow) {
    if (webViewSetting_) webViewSetting_->ShowBackAndForwardBtn(isShow);
}

void QVWebView::Dispose() {
    if (disposed_) return;
    Dispose(true);
}

// The flag is set first, so a Dispose() made from inside the native call returns at once. With
// false, only the flag changes.
void QVWebView::Dispose(bool disposing) {
    disposed_ = true;
    if (!disposing) return;
    // Cleared before the native view is disposed, so forwarding calls made from here on find null
    // and do nothing.
    webView_ = nullptr;
    webViewSetting_ = nullptr;
    if (native_) native_->Dispose();
    // Kept until the facade goes: a callback being drained may be what disposed it.
}

void QVWebView::OnPageStart(const std::string& url) {
    // Recorded before the scripts hear of it, so the message check already judges by the new page.
    // Progress and error callbacks leave it alone.
    pageUrl_ = url;
    if (ActionOnPageStart) ActionOnPageStart(url);
}
void QVWebView::OnPageProgressChanged(const std::string& url, float process) {
    if (ActionOnPageProgressChanged) ActionOnPageProgressChanged(url, process);
}
void QVWebView::OnPageError(const std::string& url, int code, const std::string& msg) {
    if (ActionOnPageError) ActionOnPageError(url, code, msg);
}
void QVWebView::OnPageFinish(const std::string& url) {
    pageUrl_ = url;
    if (ActionOnPageFinish) ActionOnPageFinish(url);
}

// Accepts an exact host match only: having loaded "shop" does not admit "pay.shop". Ports play no
// part, as both sides have lost theirs. Before the first page report pageUrl_ is empty, so
// everything is dropped.
bool QVWebView::PageMayTalk(const char* what) {
    const std::string host = HttpsHostOf(pageUrl_);
    if (!host.empty()) {
        if (loadedHosts_.count(host) != 0) return true;
        // Each entry is a bare host and gets the scheme in front, so it passes through the same
        // reduction as the page: "Shop:443" matches the host "shop". An entry that reduces to ""
        // matches nothing, because host is not empty here.
        for (const std::string& listed : QV::NativeCore::PlatformSettings::Current().webviewMessageHosts)
            if (HttpsHostOf("https://" + listed) == host) return true;
    }
    QVLog::Warning(std::string("[QVWebView] ") + what + " dropped: the page's host \"" + host +
                   "\" is not https on a loaded or listed host");
    return false;
}

void QVWebView::OnMessageReceived(const std::string& msg) {
    if (!PageMayTalk("message")) return;
    if (ActionOnMessageReceived) ActionOnMessageReceived(msg);
}
void QVWebView::OnJsFuncCall(const std::string& msg) {
    if (!PageMayTalk("JavaScript call")) return;
    if (ActionOnJsFuncCall) ActionOnJsFuncCall(msg);
}

// The object is ignored; both forms end in the same handling.
void QVWebView::OnDestroy(const void*) {
    OnDestroy();
}

// The native view lets go of its Java object before the scripts are told, so a Dispose from their
// callback does not destroy it a second time. weak_from_this().lock() yields null for a facade no
// shared_ptr holds, where shared_from_this() would throw.
void QVWebView::OnDestroy() {
    if (native_) native_->OnDestroy();
    if (ActionOnDestroy) ActionOnDestroy(weak_from_this().lock());
}

void QVWebView::OnHide() {
    if (ActionOnHide) ActionOnHide(weak_from_this().lock());
}

}  // namespace QVFramework::WebView
