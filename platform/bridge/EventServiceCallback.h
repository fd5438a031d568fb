#pragma once
// The incoming half of the native call bridge: a component on the engine object "EventServiceCallback", to
// which the native side delivers every reply and pushed notification (engine::NativeMessages, method
// "NativeNotifyCallback"). It unpacks the envelope and raises its argsJson, written again, on the bus under
// the envelope's method. Main thread.

#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/native/NativeMessages.h"

namespace QV::NativeCore {

class EventServiceCallback : public engine::Component, public engine::NativeMessageReceiver {
  public:
    // Replies arrive at the start of each frame from now on.
    void OnCreate() override;
    bool ReceiveNativeMessage(std::string_view method, const std::string& text) override;

    // One native message: an unreadable text is logged as two errors ("Try deserialize callback json " +
    // message + " failed,please check the json format", then the exception text); a null message or one
    // without argsJson is dropped silently, one without a method logged; a listener that throws is logged
    // as an error and never reaches the native side.
    void NativeNotifyCallback(std::string_view message);

    // Developer builds only (engine::Build::IsDeveloper()): canned replies injected through
    // NativeNotifyCallback. Those with a test account or purchase take it from PlatformSettings; unset, they
    // log that they are not configured and inject nothing. Elsewhere they do nothing.
    void InitTestFunc();
    void LoginTestFunc();
    void PayQueryUncompleteTransactionTestFunc();
    void OnNativePay();
    void OnNativeSocialHasNews();

  private:
    void Inject(const std::string& method, const std::string& data);
};

}  // namespace QV::NativeCore
