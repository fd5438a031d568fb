// How scripts see the reply object's component: QV.NativeCore.EventServiceCallback. The developer commands
// are bound in developer builds only.
#include "platform/bridge/EventServiceCallback.h"

#include "binding/ClassBinder.h"
#include "engine/core/Build.h"

namespace QV::NativeCore {

void WrapEventServiceCallback(binding::LuaEnv& env) {
    binding::ClassBinder<EventServiceCallback> bound(env, "QV.NativeCore.EventServiceCallback");
    bound.Method("NativeNotifyCallback", &EventServiceCallback::NativeNotifyCallback);
    if (!engine::Build::IsDeveloper()) return;
    bound.Method("InitTestFunc", &EventServiceCallback::InitTestFunc)
        .Method("LoginTestFunc", &EventServiceCallback::LoginTestFunc)
        .Method("PayQueryUncompleteTransactionTestFunc",
                &EventServiceCallback::PayQueryUncompleteTransactionTestFunc)
        .Method("OnNativePay", &EventServiceCallback::OnNativePay)
        .Method("OnNativeSocialHasNews", &EventServiceCallback::OnNativeSocialHasNews);
}

}  // namespace QV::NativeCore
