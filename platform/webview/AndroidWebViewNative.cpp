/*
 * Drives the SDK's Java web view through the native bridge and brings its events back. Initialize
 * must come first: until it has made the Java object, commands sent through Call do nothing.
 * Events wait in androidProxy's queue until Update runs them. The view ends either by Dispose,
 * which has the Java side destroyed, or by OnDestroy, when that has already happened.
 */
#include "platform/webview/AndroidWebViewNative.h"

#include <exception>

#include "engine/native/NativeBridge.h"
#include "engine/native/NativeObject.h"
#include "frame/log/QVLog.h"

namespace QVFramework::WebView {

AndroidWebViewNative::~AndroidWebViewNative() {
    // Dropped without Dispose: the Java view would stay on the screen for good.
    Dispose();
}

// Does nothing when a Java object exists. After a failed attempt javaObject_ is still null, so
// calling again makes another try.
void AndroidWebViewNative::Initialize() {
    if (javaObject_ != nullptr) return;
    try {
        // Kept in a local until both calls below succeed, so a throw from either leaves no
        // half-prepared object in javaObject_.
        std::shared_ptr<engine::NativeObject> made =
            engine::NativeBridge::NewObject(AndroidProxy::CallClassName);
        made->Call(AndroidProxy::NativeCreate);
        // The SDK may report events from here on, so the callbacks in androidProxy must be set
        // before Initialize.
        made->Call(AndroidProxy::NativeSetMessageObserver,
                   {std::static_pointer_cast<engine::NativeProxy>(androidProxy)});
        javaObject_ = std::move(made);
    } catch (const std::exception&) {
        // No bridge or no SDK class: the view stays without a Java object and does nothing.
    }
}

// Gives an empty value both without a Java object and after a logged exception, so callers cannot
// tell the two apart.
engine::NativeValue AndroidWebViewNative::Call(const char* method, const engine::NativeArgs& args) {
    if (javaObject_ == nullptr) return {};
    try {
        return javaObject_->Call(method, args);
    } catch (const std::exception& e) {
        QVLog::Error(std::string("[AndroidWebViewNative] ") + method + " failed: " + e.what());
        return {};
    }
}

void AndroidWebViewNative::Load(const std::string& url) {
    // Remembered even when there is no Java object to load it.
    url_ = url;
    Call(AndroidProxy::NativeLoad, {url});
}
void AndroidWebViewNative::Show(bool hideNavigationBar) {
    Call(AndroidProxy::NativeShow, {hideNavigationBar});
}
void AndroidWebViewNative::Refresh() {
    Call(AndroidProxy::NativeRefresh);
}
void AndroidWebViewNative::Stop() {
    Call(AndroidProxy::NativeStop);
}
void AndroidWebViewNative::GoForward() {
    Call(AndroidProxy::NativeGoForward);
}
void AndroidWebViewNative::GoBack() {
    Call(AndroidProxy::NativeGoBack);
}
void AndroidWebViewNative::Hide() {
    Call(AndroidProxy::NativeHide);
}

void AndroidWebViewNative::Update() {
    if (androidProxy == nullptr || !androidProxy->queue.HasPending()) return;
    // Held here: a callback may drop this view, and the queue being drained with it. Copied only with work
    // to do: the count shares a cache line with what the SDK's threads read.
    const std::shared_ptr<AndroidProxy> proxy = androidProxy;
    proxy->queue.Update();
}

void AndroidWebViewNative::OnDestroy() {
    // With disposed_ also set, a later Dispose, including the destructor's, sends no second
    // destroy.
    javaObject_ = nullptr;  // the SDK destroyed it already
    disposed_ = true;
}

void AndroidWebViewNative::Dispose() {
    if (disposed_) return;
    // Set before the call, so a nested Dispose returns at once. javaObject_ is cleared last
    // because Call still needs it.
    disposed_ = true;
    Call(AndroidProxy::NativeDestroy);
    javaObject_ = nullptr;
}

void AndroidWebViewNative::SetSize(int width, int height) {
    Call(AndroidProxy::NativeSetSize, {int32_t{width}, int32_t{height}});
}
void AndroidWebViewNative::SetPoint(float x, float y) {
    // Widened to double, which holds any float exactly.
    Call(AndroidProxy::NativeSetPoint, {static_cast<double>(x), static_cast<double>(y)});
}
void AndroidWebViewNative::SetUserAgent(const std::string& userAgent) {
    Call(AndroidProxy::NativeSetUserAgent, {userAgent});
}
std::string AndroidWebViewNative::GetUserAgent() {
    // Kept in a local because get_if returns a pointer into it.
    const engine::NativeValue agent = Call(AndroidProxy::NativeGetUserAgent);
    const auto* text = std::get_if<std::string>(&agent);
    return text != nullptr ? *text : std::string();
}
void AndroidWebViewNative::SetDefaultFontSize(float size) {
    Call(AndroidProxy::NativeSetDefaultFontSize, {static_cast<double>(size)});
}
void AndroidWebViewNative::SetZoomable(bool able) {
    Call(AndroidProxy::NativeSetZoomable, {able});
}
void AndroidWebViewNative::CallJsFunc(const std::string& msg) {
    Call(AndroidProxy::NativeCallJsFunc, {msg});
}
// Passes a setting to the Java view; it is not a query and returns nothing.
void AndroidWebViewNative::CanGoBack(bool goBack) {
    Call(AndroidProxy::NativeCanGoBack, {goBack});
}
void AndroidWebViewNative::SetOrientation(int orientation) {
    Call(AndroidProxy::NativeSetOrientation, {int32_t{orientation}});
}
void AndroidWebViewNative::ShowBackAndForwardBtn(bool isShow) {
    Call(AndroidProxy::NativeShowBackAndForwardBtn, {isShow});
}

}  // namespace QVFramework::WebView
