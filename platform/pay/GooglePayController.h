#pragma once
// The Google Play store (PayPlatform GoogleStore): reads the store's product details, starts purchases,
// collects purchases not yet finished (at player start and on every resume), has each checked by the pay
// server and consumes it once the server accepted it; only then ProcessPurchase. Verification runs from a
// queue, one purchase at a time, advanced by the pay service's tick: a 30 s real-time timer per attempt that
// also bounds the consume, five ticks of rest after a failed attempt, three attempts per purchase. One object
// for the process. Main thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "platform/pay/MetadataExtension.h"
#include "platform/pay/PayConfig.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

// One Google purchase; OrderId is the game's order id, which Google carries as the obfuscated profile id.
struct GPTransactionItem {
    std::string OrderId;
    std::string PlatformOrderId;
    std::string StoreProductId;
    int64_t PurchaseTime = 0;
    std::string PurchaseToken;
    bool Acknowledged = false;
    int32_t PurchaseState = 0;

    static GPTransactionItem From(const Config::PayNativeByData& data);
    // The record as JSON, without its purchase token (what a report may carry).
    std::string ToReportJson() const;
};

// Known purchases by purchase token, in the order they came.
class GPTransactionCollection {
  public:
    bool Contains(const GPTransactionItem& item) const { return TryGetValue(item.PurchaseToken) != nullptr; }
    // A second item with a known token is ignored.
    void Add(GPTransactionItem item);
    void Remove(const std::string& token);
    const GPTransactionItem* TryGetValue(const std::string& token) const;
    GPTransactionItem* TryGetValue(const std::string& token);
    const std::vector<GPTransactionItem>& All() const { return items_; }

  private:
    std::vector<GPTransactionItem> items_;
};

class GooglePayController : public IPayStore,
                            public IPayController,
                            public MetadataExtension,
                            public IGooglePayExtension,
                            public IPayNativeCallback,
                            public IQueryProductDetails {
  public:
    static constexpr float VerifyPayOrderTimeout = 30.0f;     // seconds of real time
    static constexpr int VerifyTransactionFailWaitCount = 5;  // ticks
    static constexpr int MaxFailTryCount = 3;

    static GooglePayController& Instance();
    // The instance for PayService, which does not own it.
    static std::shared_ptr<GooglePayController> Shared();

    bool IsInitialize() const override { return initialized_; }
    bool IsInitializePlayer() const override { return playerInitialized_; }
    void Initialize(PayService& service) override;
    void InitializePlayer() override;
    // Sends "Pay_pay" with the price "0": Google bills its own price.
    void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                        const std::string& orderId, const std::string& platformInfo) override;
    void QueryPendingTransaction() override;
    void ConsumeTransaction(const std::string& purchaseToken) override;
    void UpdateStore() override;
    void PauseStore() override {}
    void ResumeStore() override;
    // Clears both flags; the queue, the known purchases and the purchase in progress stay.
    void Dispose();

    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override;
    void OpenStore() override;
    void QueryProductDetails() override;

    engine::Decimal GetPriceAmountMicros(const std::string& productId) override {
        return GetLocalizedPrice(productId);
    }
    std::string GetPriceAmountMicrosString(const std::string& productId) override {
        return GetLocalizedPrice(productId).ToString();
    }

    void OnNativePay(const std::string& json) override;

    // The native senders and reply handlers (service rows); the handlers act on the one instance.
    static void NativeQueryProductDetails(const std::string& json);
    static void NativeQueryPendingTransaction(const std::string& json);
    static void NativeConsumeProduct(const std::string& json);
    static void OnNativeQueryProductDetails(const std::string& json);
    static void OnNativeQueryPendingTransaction(const std::string& json);
    static void OnNativeConsumeProduct(const std::string& json);

    const std::string& CurPayProductId() const { return curPayProductId_; }
    const GPTransactionCollection& Transactions() const { return transactions_; }
    size_t QueuedCount() const { return queue_.size(); }
    bool Verifying() const { return current_.has_value(); }
    // Forgets every purchase and the purchase in progress (tests: one object serves the whole process).
    void Reset();

  private:
    struct VerifyTransactionItem {
        GPTransactionItem Item;
        int TryCount = 0;
    };

    GooglePayController() = default;
    void ProductDetailsReply(const std::string& json);
    void PendingTransactionReply(const std::string& json);
    void ConsumeReply(const std::string& json);
    void AddVerifyTransactionItem(GPTransactionItem item);
    void VerifyPayOrder();
    void OnVerifyPayOrderComplete(uint64_t attempt, const engine::WebResponse& response);
    void VerifyCurTransactionItemFailed();
    void StopVerifyTimer();
    void PayFailed(PayFailReason reason, const std::string& message, const std::string& productId);
    // The game's product id of a store id; "" when no product has it.
    std::string ProductIdOf(const std::string& storeProductId) const;
    const ProductCollection& ExtensionProducts() const override { return products_; }

    PayService* service_ = nullptr;
    std::string curPayProductId_;
    GPTransactionCollection transactions_;
    std::deque<VerifyTransactionItem> queue_;
    std::optional<VerifyTransactionItem> current_;
    int waitCount_ = 0;
    ProductCollection products_;
    engine::RoutineHandle verifyTimer_;
    // Names the attempt a check reply or a timer belongs to: a late one finds another and is ignored.
    uint64_t attempt_ = 0;
    bool awaitingCheck_ = false;  // the current attempt's check is out (not yet its consume)
    bool initialized_ = false;
    bool playerInitialized_ = false;
};

}  // namespace QV::NativeCore
