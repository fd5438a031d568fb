/*
 * Connects the SDK's panels with the bus in both directions. Providers pass their text on to the
 * native call, and handlers take the native reply, raise the matching listener event and then call
 * the script service, so client code hears of a reply before the scripts do. A static table binds
 * the panel and permission functions to their bus events, while the exit dialog and toast
 * functions are called directly. The toast keeps its activity behind a mutex and does its drawing
 * in a runnable on the UI thread.
 */
#include "platform/device/QVGameActivityUtil.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/native/NativeBridge.h"
#include "engine/native/NativeObject.h"
#include "engine/native/NativeRunnable.h"
#include "frame/events/ServiceTable.h"
#include "frame/log/QVLog.h"
#include "platform/bridge/Config.h"
#include "platform/bridge/EventCall.h"
#include "platform/bridge/EventCallback.h"
#include "platform/bridge/EventEditorCallback.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"

namespace QV::NativeCore {

namespace {

// Flags reach the scripts as this exact text, capital letters included.
const char* FlagText(bool flag) {
    return flag ? "True" : "False";
}

// "RequestAtt" is raised like every provider, with one text, which this platform has no use for.
void RequestIOSAttProvider(const std::string& /*ignored*/) {
    QVGameActivityUtil::RequestIOSAtt();
}

using QVFramework::ServiceKind;
// EventCall::SocialCheckNews stands in two rows, and the kind keeps them apart: the provider row
// sends the question, and the callback row receives the reply under the same name with "Callback"
// added.
const QVFramework::ServiceRegistrar kActivityUtilServices(
    {"QV.NativeCore.QVGameActivityUtil",
     {
         {ServiceKind::Provider,
          EventCall::CustomerOpen,
          {"WskdOpenCustomer", &QVGameActivityUtil::WskdOpenCustomer}},
         {ServiceKind::Callback,
          EventCallback::OnNativeHasCustomerNews,
          {"OnNativeHasCustomerNews", &QVGameActivityUtil::OnNativeHasCustomerNews}},
         {ServiceKind::Callback,
          EventCallback::OnNativeCloseCustomer,
          {"OnNativeCloseCustomer", &QVGameActivityUtil::OnNativeCloseCustomer}},
         {ServiceKind::Provider, EventCall::SocialOpen, {"OpenSocial", &QVGameActivityUtil::OpenSocial}},
         {ServiceKind::Provider,
          EventCall::SocialCheckNews,
          {"CheckSocialHasNews", &QVGameActivityUtil::CheckSocialHasNews}},
         {ServiceKind::Callback,
          EventCall::SocialCheckNews,
          {"OnNativeSocialHasNews", &QVGameActivityUtil::OnNativeSocialHasNews}},
         {ServiceKind::Callback,
          EventCallback::OnNativeCloseSocial,
          {"WsdkNativeCloseSocial", &QVGameActivityUtil::WsdkNativeCloseSocial}},
         {ServiceKind::Provider, EventCall::RequestAtt, {"RequestIOSAtt", &RequestIOSAttProvider}},
         {ServiceKind::Callback,
          EventCallback::OnNativeRequestIOSAttComplete,
          {"OnNativeRequestIOSAttComplete", &QVGameActivityUtil::OnNativeRequestIOSAttComplete}},
     }});

// The red point of a reply: the flag listeners get (a successful reply's) and the payload's, if any.
struct RedPoint {
    bool listenerFlag = false;
    // Empty means the reply had no payload, which is not the same as a payload that says false.
    std::optional<bool> payloadFlag;
};

// A reply with status 1 and isRedPoint true gives listenerFlag false and payloadFlag true; with
// status 0 both are true. Each handler then chooses which flag its scripts see.
RedPoint ReadRedPoint(const std::string& json) {
    // Starts as a failure, so a reply from which no status is read can't pass for the successful
    // 0.
    int statusCode = -1;
    std::string message;
    const auto payload = EventNativeHelper::ParseConfig<Config::IsRedPointByData>(json, statusCode, message);
    RedPoint point;
    if (payload) point.payloadFlag = payload->isRedPoint;
    point.listenerFlag = statusCode == 0 && payload && payload->isRedPoint;
    return point;
}

struct ToastState {
    std::mutex mutex;
    std::shared_ptr<engine::NativeObject> activity;  // guarded by mutex; kept from the first toast on
};

ToastState& Toast() {
    static auto* state = new ToastState();  // never destroyed: a UI-thread runnable may hold the activity
    return *state;
}

}  // namespace

void QVGameActivityUtil::WskdOpenCustomer(const std::string& argsJson) {
    EventServiceCall::NativeCallFuncWithCallback(EventCall::CustomerOpen, argsJson);
}

void QVGameActivityUtil::OpenCustomerService(const std::string& argsJson) {
    WskdOpenCustomer(argsJson);
}

void QVGameActivityUtil::OpenSocial(const std::string& url) {
    EventServiceCall::NativeCallFuncWithCallback(EventCall::SocialOpen, url);
}

void QVGameActivityUtil::CheckSocialHasNews(const std::string& json) {
    EventServiceCall::NativeCallFuncWithCallback(EventCall::SocialCheckNews, json);
}

void QVGameActivityUtil::OnNativeSocialHasNews(const std::string& json) {
    const RedPoint point = ReadRedPoint(json);
    // Raise does nothing without listeners either, so the check just spares the call.
    if (OnSocialHasNewsComplete.HasListeners()) OnSocialHasNewsComplete.Raise(point.listenerFlag);
    // The scripts get the payload's flag even under a failed status.
    EventServiceCall::CallService("OnSocialHasNewsCallback", FlagText(point.payloadFlag.value_or(false)));
}

void QVGameActivityUtil::WsdkNativeCloseSocial(const std::string& json) {
    // The reply isn't parsed: listeners learn only that the panel closed, while the scripts get
    // the text as it came.
    OnSocialCloseComplete.Raise();
    EventServiceCall::CallService(EventEditorCallback::OnSocialClose, json);
}

void QVGameActivityUtil::OnNativeHasCustomerNews(const std::string& json) {
    const RedPoint point = ReadRedPoint(json);
    if (OnCustomerHasNewsComplete.HasListeners()) OnCustomerHasNewsComplete.Raise(point.listenerFlag);
    // Unlike the social reply, a failed status gives the scripts "False" even when its payload
    // says true.
    EventServiceCall::CallService("OnCustomerHasNewsCallback", FlagText(point.listenerFlag));
}

void QVGameActivityUtil::OnNativeCloseCustomer(const std::string& json) {
    OnCustomerCloseComplete.Raise();
    EventServiceCall::CallService(EventEditorCallback::OnCustomerClose, json);
}

void QVGameActivityUtil::OnNativeRequestIOSAttComplete(const std::string& json) {
    int statusCode = -1;
    std::string message;
    // Parsed as a map of whole numbers, so the status under "msg" has to be a number: {"msg": 3}
    // reaches the listeners as 3 and the scripts as "3".
    const auto result =
        EventNativeHelper::ParseConfig<std::map<std::string, int32_t>>(json, statusCode, message);
    if (statusCode == 0 && result) {
        // Looking the key up keeps a missing "msg" apart from a real status of 0.
        if (const auto found = result->find("msg"); found != result->end()) {
            OnRequestIOSAttComplete.Raise(found->second);
            EventServiceCall::CallService(EventEditorCallback::OnNativeRequestIOSAtt,
                                          std::to_string(found->second));
            // Leaves here so that the failure report below isn't sent as well; each reply is
            // reported once.
            return;
        }
        // Carries on to the -1 report, so whoever waits for the result still gets one. A failed
        // status gets there without this log line.
        QVFramework::QVLog::Error("Invalid att request result,did not contains msg property");
    }
    OnRequestIOSAttComplete.Raise(-1);
    EventServiceCall::CallService(EventEditorCallback::OnNativeRequestIOSAtt, "-1");
}

void QVGameActivityUtil::ConfirmHasExitDialog() {
    // The answer comes back from the call itself, so the script event is raised before this
    // function returns.
    const std::optional<std::string> answer =
        EventServiceCall::NativeCallWithReturn(EventCall::HasExitDialog, "");
    EventServiceCall::CallService(EventEditorCallback::ConfirmHasExitDialogCallback, answer.value_or(""));
}

void QVGameActivityUtil::ShowExitDialog() {
    EventServiceCall::NativeCallFuncWithCallback(EventCall::ShowExitDialog, "");
}

void QVGameActivityUtil::ExitSuccess() {
    EventServiceCall::NativeCallFuncWithCallback(EventCall::ExitSuccess, "");
}

void QVGameActivityUtil::ShowToast(const std::string& message, int32_t duration) {
    std::shared_ptr<engine::NativeObject> activity;
    {
        ToastState& state = Toast();
        std::lock_guard lock(state.mutex);
        // A null answer isn't kept as a result: the next toast finds the pointer still null and
        // asks again.
        if (state.activity == nullptr) state.activity = engine::NativeBridge::CurrentActivity();
        // Takes its own reference under the lock, so ForgetToastActivity can drop the kept one
        // without pulling the activity from under this toast. The native calls below run with the
        // lock released.
        activity = state.activity;
    }
    if (activity == nullptr) return;
    // Runs on the UI thread and touches only what it captured.
    auto show = std::make_shared<engine::NativeRunnable>([activity, message, duration] {
        // The duration is passed on unchanged; Android's makeText takes 0 as short and 1 as long.
        const engine::NativeValue toast =
            engine::NativeBridge::CallStaticOrThrow(kToastClass, "makeText", {activity, message, duration});
        // Calls show only on a real object; any other answer ends the toast quietly.
        if (const auto* made = std::get_if<std::shared_ptr<engine::NativeObject>>(&toast); made && *made)
            (*made)->Call("show");
    });
    activity->Call("runOnUiThread", {std::shared_ptr<engine::NativeProxy>(std::move(show))});
}

// A toast already handed to the UI thread keeps its own reference and can still appear; the next
// ShowToast asks for the current activity again.
void QVGameActivityUtil::ForgetToastActivity() {
    ToastState& state = Toast();
    std::lock_guard lock(state.mutex);
    state.activity.reset();
}

}  // namespace QV::NativeCore
