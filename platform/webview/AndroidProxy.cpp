/*
 * Turns the SDK's web view callbacks into actions for the main thread. The constructor registers a
 * handler under each Java method name; a handler reads its arguments by position, queues an action
 * holding them and returns an empty value without waiting. The matching callback is tested only
 * when the action runs, so an unset one is skipped then.
 */
#include "platform/webview/AndroidProxy.h"

#include <string>
#include <utility>

namespace QVFramework::WebView {

namespace {

// A missing or non-text argument becomes an empty string, which a callback cannot tell from an
// empty text that was really sent.
std::string TextAt(const engine::NativeArgs& args, size_t index) {
    const std::string* text = engine::NativeTextArg(args, index);
    return text != nullptr ? *text : std::string();
}

// Accepts a double or a whole number: both 50.0 and 50 give 50.0f. A missing argument or another
// kind gives 0.
float FloatAt(const engine::NativeArgs& args, size_t index) {
    if (index >= args.size()) return 0.0f;
    if (const auto* d = std::get_if<double>(&args[index])) return static_cast<float>(*d);
    int64_t whole = 0;
    return engine::NativeInteger(args[index], whole) ? static_cast<float>(whole) : 0.0f;
}

// The size is tested first, so args is not indexed past its end; without a usable integer the
// result is 0.
int IntAt(const engine::NativeArgs& args, size_t index) {
    int64_t whole = 0;
    return index < args.size() && engine::NativeInteger(args[index], whole) ? static_cast<int>(whole) : 0;
}

}  // namespace

// Each handler copies its arguments into the action: nothing of the SDK's call is kept.
AndroidProxy::AndroidProxy() : NativeProxy(CallBackClassName) {
    // The action keeps a plain pointer to this proxy, so the proxy must stay alive until the queue
    // is drained.
    Handle("OnPageStart", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, url = TextAt(args, 0)] {
            if (onPageStartAction) onPageStartAction(url);
        });
        return engine::NativeValue{};
    });
    Handle("OnPageProgressChanged", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, url = TextAt(args, 0), process = FloatAt(args, 1)] {
            if (onPageProgressChangedAction) onPageProgressChangedAction(url, process);
        });
        return engine::NativeValue{};
    });
    // Arguments come as url, code, message. With only a url sent, the callback still runs, with
    // code 0 and an empty message.
    Handle("OnPageError", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, url = TextAt(args, 0), code = IntAt(args, 1), msg = TextAt(args, 2)] {
            if (onPageErrorAction) onPageErrorAction(url, code, msg);
        });
        return engine::NativeValue{};
    });
    Handle("OnPageFinish", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, url = TextAt(args, 0)] {
            if (onPageFinishAction) onPageFinishAction(url);
        });
        return engine::NativeValue{};
    });
    Handle("OnMessageReceived", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, msg = TextAt(args, 0)] {
            if (onMessageReceivedAction) onMessageReceivedAction(msg);
        });
        return engine::NativeValue{};
    });
    Handle("OnJsFuncCall", [this](const engine::NativeArgs& args) {
        queue.RunOnMainThread([this, msg = TextAt(args, 0)] {
            if (onJsFuncCallAction) onJsFuncCallAction(msg);
        });
        return engine::NativeValue{};
    });
    Handle("OnDestroy", [this](const engine::NativeArgs&) {
        queue.RunOnMainThread([this] {
            if (onDestroyAction) onDestroyAction();
        });
        return engine::NativeValue{};
    });
    Handle("OnHide", [this](const engine::NativeArgs&) {
        queue.RunOnMainThread([this] {
            if (onHideAction) onHideAction();
        });
        return engine::NativeValue{};
    });
}

}  // namespace QVFramework::WebView
