#pragma once
// The payment core: it picks the store by PayPlatform, keeps the configuration and the player's identity,
// ticks the store every 0.5 s of game time, asks the pay server once per configuration for orders paid but
// never rewarded, and offers the stores one POST at a time and real-time timers. The one instance lives on
// the node "QVPayService", kept across scene loads. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "platform/common/PersistentComponent.h"
#include "platform/pay/ConfigurationBuilder.h"
#include "platform/pay/PayInterfaces.h"
#include "platform/pay/PayTypes.h"

namespace QV::NativeCore {

struct RoleInfo;

// Instance() is made on first use, and again after it was destroyed, with nothing of the old one's state.
class PayService : public detail::PersistentComponent<PayService> {
  public:
    static constexpr const char* NodeName = "QVPayService";
    static constexpr int QueryRetryCount = 3;
    static constexpr int kPostTimeoutSeconds = 30;

    // Makes the store of a platform; every store is both an IPayStore and an IPayController.
    struct StoreParts {
        std::shared_ptr<IPayStore> store;
        std::shared_ptr<IPayController> controller;
    };
    using StoreMaker = std::function<StoreParts(PayService& service)>;
    // The store of a platform (Google Play and the App Store register theirs); an empty maker removes it.
    // Returns the one it replaced.
    static StoreMaker SetStoreMaker(PayPlatform platform, StoreMaker maker);

    // What every store's StartPay computes: the price in fen, truncated, and the group's platform info.
    static constexpr const char* kInvalidGroupText = "Invalid group name,maybe add product error";
    struct PurchaseArguments {
        int32_t price = 0;
        std::string platformInfo;
    };
    // False, after the error report "Invalid group name " + group, for a group the builder does not have.
    static bool PreparePurchase(const ConfigurationBuilder& builder, const Product& product,
                                PurchaseArguments& arguments);
    // The reply of native "Pay_pay" (the row "Pay_payCallback"): to the active store when it takes native
    // replies, dropped otherwise.
    static void AndroidOnNativePay(const std::string& json);

    // Keeps both, chooses the store (errors as WPay documents them, thrown to the caller), initialises it,
    // runs or defers its product query and allows a new unrewarded-order query.
    void InitializeStore(std::shared_ptr<IPayListener> listener,
                         std::shared_ptr<ConfigurationBuilder> builder);
    void InitializePayCheck(std::shared_ptr<IPayAntiAddictionListener> listener) {
        antiAddictionListener_ = std::move(listener);
    }

    const std::shared_ptr<ConfigurationBuilder>& Builder() const { return builder_; }
    const std::shared_ptr<IPayStore>& PayStore() const { return store_; }
    const std::shared_ptr<IPayController>& Controller() const { return controller_; }
    const std::shared_ptr<IPayListener>& Listener() const { return listener_; }
    const std::shared_ptr<IPayAntiAddictionListener>& AntiAddictionListener() const {
        return antiAddictionListener_;
    }

    // The stores' receipt checks: with an empty body, or while one runs, nothing is sent and nothing called.
    // Otherwise a chunked POST with a 30 s time-out; postComplete gets every finished request, failed ones
    // included (the callee reads the result). postError is kept for the stores' shape and never called.
    using PostComplete = std::function<void(const engine::WebResponse& response)>;
    void HttpPost(const std::string& url, const std::string& json, PostComplete postComplete,
                  PostComplete postError = {});
    bool PostRunning() const { return postRunning_; }

    // A routine, not yet running, that waits seconds of real time and then runs action (when given).
    static engine::Routine CreateTimeoutTask(float seconds, std::function<void()> action);
    engine::RoutineHandle StartTimeoutTask(engine::Routine task) { return StartRoutine(std::move(task)); }
    void StopTimeoutTask(const engine::RoutineHandle& task) {
        if (task) StopRoutine(task);
    }

    // Native messages {"method", "argsJson"}: nothing registers a handler today.
    void AddNativeMessageHandle(const std::string& name, std::function<void(const std::string&)> handler);
    void RemoveNativeMessageHandle(const std::string& name) { nativeHandlers_.erase(name); }
    void NativeNotifyCallback(const std::string& jsonArgs);

    void OnCreate() override;
    void OnDestroy() override;
    void OnPause(bool paused) override;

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
    static engine::Routine Tick(PayService* self);
    static engine::Routine PostRoutine(PayService* self, bool allowed, engine::WebRequest request,
                                       PostComplete complete);
    void UpdatePayController();
    void TryQueryUnrewardedOrders();
    void OnUnrewardedOrders(int code, const std::string& text, const std::string& message);
    StoreParts CreatePayController(PayPlatform platform);

    bool postRunning_ = false;
    std::shared_ptr<IPayListener> listener_;
    std::shared_ptr<IPayAntiAddictionListener> antiAddictionListener_;
    std::shared_ptr<IPayStore> store_;
    std::shared_ptr<IPayController> controller_;
    std::shared_ptr<ConfigurationBuilder> builder_;
    std::map<std::string, std::function<void(const std::string&)>> nativeHandlers_;
    std::string payServerUrl_;
    int queryUnrewardedOrderCount_ = 0;
    bool queryRunning_ = false;
    bool nativeStarted_ = false;
    bool queryPending_ = false;
    std::shared_ptr<IQueryProductDetails> queryProductDetails_;
    // A reply of the order query that arrives after Reset or destruction finds its token gone.
    std::shared_ptr<int> queryToken_;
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

    // An empty product list throws std::invalid_argument "Products can't is empty.", a missing listener
    // "payListener can't is null." (each after a fatal report). A release build also refuses a builder whose
    // PayPlatform was never set ("PayPlatform is not set") and Fake outside Sandbox ("Fake store is only for
    // sandbox").
    static void InitializeStore(std::shared_ptr<IPayListener> payListener,
                                std::shared_ptr<ConfigurationBuilder> builder);
    static void InitializePayCheck(std::shared_ptr<IPayAntiAddictionListener> antiListener);
    // Throws std::invalid_argument "ServerId can't is empty." for an empty sid; ids that are no number are 0.
    static void WPayPlayerInit(const RoleInfo& roleInfo);
    // The pay-server name of the configured store; "" before any.
    static std::string GetPayPlatformName();
    // The builder's; std::logic_error before InitializeStore.
    static int64_t AccountId();
    static int64_t RoleId();
};

}  // namespace QV::NativeCore
