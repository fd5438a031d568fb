#pragma once
// The game lobby's store: a pre-order on the pay server ("/prepay/qqgame"), the lobby's pay window through
// the lobby manager's channel, then the pay server's check of the payment ("/client_check_payment/qqgame"),
// retried twice 2 s apart before the purchase fails. Each request has 10 s of real time. Nothing in the
// client creates it: a desktop build registers it as its store. One object for the process. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Describe.h"
#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "platform/pay/MetadataExtension.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

// What the lobby's pay window is opened with.
struct QQGamesPayParameter {
    std::string action = "buy";
    int32_t appid = 0;
    std::string goodstokenurl;
    std::string openid;
    std::string openkey;
};
QV_DESCRIBE(QQGamesPayParameter, action, appid, goodstokenurl, openid, openkey)

class QQGamesPayController : public IPayStore,
                             public IPayController,
                             public MetadataExtension,
                             public IPayNativeCallback {
  public:
    enum class VerifyState : int32_t { None = 0, Verifying = 1, Waiting = 2, Fail = 3 };
    static constexpr float RequestTimeout = 10.0f;  // seconds of real time
    static constexpr double RetryInterval = 2.0;    // unscaled seconds between checks
    static constexpr int MaxVerifyRetry = 2;

    static QQGamesPayController& Instance();
    // The instance for PayService, which does not own it.
    static std::shared_ptr<QQGamesPayController> Shared();

    bool IsInitialize() const override { return initialized_; }
    bool IsInitializePlayer() const override { return playerInitialized_; }
    void Initialize(PayService& service) override;
    void InitializePlayer() override { playerInitialized_ = true; }
    // The pre-order of the purchase in progress; price, type and platform information are not used.
    void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                        const std::string& orderId, const std::string& platformInfo) override;
    void QueryPendingTransaction() override {}
    void ConsumeTransaction(const std::string&) override {}
    void UpdateStore() override;
    void PauseStore() override {}
    void ResumeStore() override;

    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override;
    // Throws std::logic_error.
    void OpenStore() override;
    // The check confirmed the purchase: it succeeds.
    void OnNativePay(const std::string& json) override;

    VerifyState State() const { return verifyState_; }
    const std::string& CurPayProductId() const { return curPayProductId_; }
    const std::string& OrderId() const { return orderId_; }
    int VerifyRetryCount() const { return verifyRetryCount_; }
    // Forgets everything (tests: one object serves the process).
    void Reset();

  private:
    QQGamesPayController() = default;
    void PrepayByPlatform();
    void OnPreOrder(uint64_t attempt, const engine::WebResponse& response);
    void OnPreOrderFailed(const std::string& message);
    void OnOpenQQPayComplete(uint64_t attempt, const std::string& text);
    void VerifyPayOrder();
    void OnVerifyPayOrder(uint64_t attempt, const engine::WebResponse& response);
    void OnVerifyPayOrderError(uint64_t attempt, const std::string& error);
    void StartTaskTimeout(PayFailReason reason);
    void StopTaskTimeout();
    void PayFailed(PayFailReason reason, const std::string& message, const std::string& productId);
    // "[QQGamesPayController] " + message + ",orderId->" + order + ",productId->" + purchase in progress.
    std::string Wrap(const std::string& message) const;
    const ProductCollection& ExtensionProducts() const override { return products_; }

    ProductCollection products_;
    PayService* service_ = nullptr;
    QQGamesPayParameter payParameters_;
    std::string orderId_;
    std::string curPayProductId_;  // the store-specific id; "" when none
    engine::RoutineHandle timeout_;
    VerifyState verifyState_ = VerifyState::None;
    int verifyRetryCount_ = 0;
    double retryTimer_ = 0;
    double lastTick_ = -1;  // the unscaled time of the last UpdateStore; -1 before the first
    uint64_t attempt_ = 0;  // names the step a reply or a time-out belongs to
    bool initialized_ = false;
    bool playerInitialized_ = false;
};

}  // namespace QV::NativeCore
