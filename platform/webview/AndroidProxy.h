#pragma once
// The client's implementation of the SDK's "com.qv.wsdk.function.webview.interfaces.IWebViewMessage". The
// SDK calls it on threads of its own: each call only queues an action (under the queue's lock); the actions
// run where the native view's Update drains the queue, on the main thread. Set the callbacks before the
// proxy is handed to the SDK.

#include "engine/native/NativeProxy.h"
#include "platform/webview/WebViewCallbacks.h"

namespace QVFramework::WebView {

class AndroidProxy : public engine::NativeProxy, public WebViewCallbacks<> {
  public:
    static constexpr const char* CallClassName = "com.qv.wsdk.function.webview.manager.QvWebViewHelper";
    static constexpr const char* CallBackClassName =
        "com.qv.wsdk.function.webview.interfaces.IWebViewMessage";
    static constexpr const char* NativeCreate = "create";
    static constexpr const char* NativeLoad = "load";
    static constexpr const char* NativeShow = "show";
    static constexpr const char* NativeRefresh = "refresh";
    static constexpr const char* NativeHide = "hide";
    static constexpr const char* NativeDestroy = "destroy";
    static constexpr const char* NativeSetMessageObserver = "setMessageObserver";
    static constexpr const char* NativeSetSize = "setSize";
    static constexpr const char* NativeSetPoint = "setPoint";
    static constexpr const char* NativeStop = "stop";
    static constexpr const char* NativeGoForward = "goForward";
    static constexpr const char* NativeGoBack = "goBack";
    static constexpr const char* NativeSetUserAgent = "setUserAgent";
    static constexpr const char* NativeGetUserAgent = "getUserAgent";
    static constexpr const char* NativeSetDefaultFontSize = "setDefaultFontSize";
    static constexpr const char* NativeSetZoomable = "setZoomable";
    static constexpr const char* NativeCallJsFunc = "callJsFunc";
    static constexpr const char* NativeCanGoBack = "canGoBack";
    static constexpr const char* NativeSetOrientation = "setOrientation";
    static constexpr const char* NativeShowBackAndForwardBtn = "showBackAndForwardBtn";
    static constexpr const char* NativeSupportTurnWindow = "supportTurnWindow";  // no handler
    static constexpr const char* NativeIsCanBack = "isCanBack";                  // no handler
    static constexpr const char* NativeBackDown = "backDown";                    // no handler

    AndroidProxy();
};

}  // namespace QVFramework::WebView
