#pragma once
// The App Store (PayPlatform AppleStore), for iOS. The native SDK queues finished but unverified
// transactions; this store pulls them one at a time with synchronous calls, sends each with the application
// receipt to the pay server, finishes it in the App Store once the server accepts it, then ProcessPurchase.
// A native busy indicator shows while a purchase runs. Off iOS its native calls refuse, so the store never
// becomes initialised. One object for the process. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "platform/pay/MetadataExtension.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

// The App Store's native calls; each, off iOS, makes the fatal report "Application.platform is not
// IPhonePlayer" and returns 0, "" or nothing.
class ApplePayNativeInterface {
  public:
    static void RequestProducts(const std::vector<std::string>& productIds);
    static uint64_t CheckPendingTransactionsCount();
    static std::string DequeuePendingTransactionItem();
    static void FinishTransaction(const std::string& transactionId, bool noCallback);
    static void RemovePendingTransactionItem(const std::string& transactionId, bool isCache);
    static void RetryVerifyCacheRemovePendingTransactions();
};

class ApplePayController : public IPayStore,
                           public IPayController,
                           public MetadataExtension,
                           public IApplePayExtension,
                           public IPayNativeCallback,
                           public IQueryProductDetails {
  public:
    static constexpr float VerifyPayOrderTimeout = 30.0f;     // seconds of real time
    static constexpr int VerifyTransactionFailWaitCount = 5;  // ticks
    static constexpr int MaxFailTryCount = 3;

    enum class VerifyTransactionItemState { None = 0, Verify = 1, Countdown = 2 };
    struct AppleStatusCode {
        static constexpr int Success = 0;
        static constexpr int Failed = -1;
        static constexpr int UserCancel = 1;
    };
    struct VerifyTransactionItem {
        std::string OrderId;
        std::string PlatformOrderId;  // the App Store transaction id
        std::string StoreProductId;
        int64_t PurchaseTime = 0;
        std::string PurchaseReceipt;
        int32_t PurchaseState = 0;
        int TryCount = 0;
        VerifyTransactionItemState ItemState = VerifyTransactionItemState::None;
    };

    static ApplePayController& Instance();
    // The instance for PayService, which does not own it.
    static std::shared_ptr<ApplePayController> Shared();

    bool IsInitialize() const override { return initialized_; }
    bool IsInitializePlayer() const override { return playerInitialized_; }
    void Initialize(PayService& service) override;
    void InitializePlayer() override { playerInitialized_ = true; }
    // "Pay_showHud", then "Pay_pay" with the price in fen.
    void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                        const std::string& orderId, const std::string& platformInfo) override;
    void QueryPendingTransaction() override;
    void ConsumeTransaction(const std::string& transactionId) override {
        FinishTransaction(transactionId, false);
    }
    void UpdateStore() override;
    void PauseStore() override {}
    void ResumeStore() override;
    void Dispose();

    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override;
    void OpenStore() override;
    void QueryProductDetails() override {}

    void OnNativePay(const std::string& json) override;

    // The native replies (connected as the reply handlers of the pay functions when the platform is iOS).
    static void OnProductsRetrieved(const std::string& json);
    static void OnNativeFinishTransaction(const std::string& json);
    static void OnNativePayCallback(const std::string& json);
    static void OnProductPurchaseDeferred(const std::string& json);
    static void OnRestore(const std::string& json);

    const std::string& CurPayProductId() const { return curPayProductId_; }
    const std::optional<VerifyTransactionItem>& CurrentVerification() const { return current_; }
    // Forgets the purchase in progress and the verification (tests: one object serves the process).
    void Reset();

  private:
    ApplePayController() = default;
    void ProductsReply(const std::string& json);
    void FinishReply(const std::string& json);
    void ChooseNextVerifyTransactionItem();
    void VerifyPayOrder();
    void OnVerifyPayOrderComplete(uint64_t attempt, const engine::WebResponse& response);
    void VerifyCurTransactionItemFailed();
    void FinishTransaction(const std::string& transactionId, bool noCallback);
    void StopVerifyTimer();
    void PayFailed(PayFailReason reason, const std::string& message, const std::string& productId);
    void PaySuccess(const std::string& orderId, const std::string& productId);
    std::string ProductIdOf(const std::string& storeProductId) const;
    const ProductCollection& ExtensionProducts() const override { return products_; }

    ProductCollection products_;
    PayService* service_ = nullptr;
    std::string curPayProductId_;
    std::optional<VerifyTransactionItem> current_;
    int waitCount_ = 0;
    engine::RoutineHandle verifyTimer_;
    uint64_t attempt_ = 0;         // names the attempt a check reply or a timer belongs to
    bool awaitingCheck_ = false;   // the current attempt's check is out
    bool awaitingFinish_ = false;  // its finish is out
    bool initialized_ = false;
    bool playerInitialized_ = false;
};

}  // namespace QV::NativeCore
