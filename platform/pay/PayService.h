#pragma once
// What the SDK facade calls of the payment core: the pay server's address, the start of the native SDK
// (which releases a deferred product query) and the player's identity. Without a store nothing is queried.
// The one instance lives on the node "QVPayService", kept across scene loads. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/PersistentComponent.h"
#include "platform/pay/ConfigurationBuilder.h"
#include "platform/pay/PayTypes.h"

namespace QV::NativeCore {

struct RoleInfo;

// Instance() is made on first use, and again after it was destroyed, with nothing of the old one's state.
class PayService : public detail::PersistentComponent<PayService> {
  public:
    static constexpr const char* NodeName = "QVPayService";

    const std::string& PayServerUrl() const { return payServerUrl_; }
    // Throws std::invalid_argument "Invalid pay server url" for a missing or empty address, keeping the old
    // one; one trailing "/" is dropped.
    void SetPayServerUrl(const std::optional<std::string>& url);
    // The native SDK has started.
    void QueryProductDetails();
    bool NativeStarted() const { return nativeStarted_; }
    // Without a store: logs "WPay did not active,ignore setup Wpay player info" and keeps nothing.
    void InitializePlayer(const std::string& serverId, int64_t accountId, int64_t roleId);

    // Forgets everything (tests).
    void Reset();

  private:
    std::string payServerUrl_;
    bool nativeStarted_ = false;
};

class WPay {
  public:
    static constexpr const char* PayType_InApp = "inapp";
    static constexpr const char* PayType_Subs = "subs";
    // The first path segment of every receipt check.
    static constexpr const char* VerifyOrderInterfece = "client_check_payment";

    // The pay server's name of a store: "fake", "google_play", "ios", "" (Domestic), "windows",
    // "wechat_game", "mini_program"; another value throws std::logic_error "Invalid Platform type.".
    static std::string GetPayPlatformName(PayPlatform platform);
    // "subs" for a subscription, else "inapp".
    static std::string GetPayNameWithPlatform(ProductType type);
    static std::string GetPayNameWithPlatform(const Product& product);

    // Throws std::invalid_argument "ServerId can't is empty." for an empty sid; ids that are no number are 0.
    static void WPayPlayerInit(const RoleInfo& roleInfo);
};

}  // namespace QV::NativeCore
