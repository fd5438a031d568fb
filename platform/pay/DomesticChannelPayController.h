#pragma once
// The domestic channel's store (PayPlatform Domestic): the native SDK pays end to end. A purchase first asks
// the native side whether the player may spend the amount ("Pay_beforeCheck"), tells the spending-check
// listener, then sends "Pay_pay"; the native result is final (the game server grants, not this). One
// object for the process. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pay/MetadataExtension.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

class DomesticChannelPayController : public IPayStore,
                                     public IPayController,
                                     public MetadataExtension,
                                     public IPayNativeCallback {
  public:
    static DomesticChannelPayController& Instance();
    // The instance for PayService, which does not own it.
    static std::shared_ptr<DomesticChannelPayController> Shared();

    bool IsInitialize() const override { return initialized_; }
    bool IsInitializePlayer() const override { return playerInitialized_; }
    void Initialize(PayService& service) override;
    void InitializePlayer() override { playerInitialized_ = true; }
    // Keeps the purchase and sends the spending check {"price": fen as text}.
    void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                        const std::string& orderId, const std::string& platformInfo) override;
    void QueryPendingTransaction() override {}
    void ConsumeTransaction(const std::string& /*id*/) override {}
    void UpdateStore() override {}
    void PauseStore() override {}
    // A purchase that never got its answer no longer blocks the store.
    void ResumeStore() override;
    void Dispose();

    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override;
    void OpenStore() override;

    // The reply of "Pay_pay" (through "Pay_payCallback").
    void OnNativePay(const std::string& json) override;
    // The reply of "Pay_beforeCheck" (the row "Pay_beforeCheckCallback").
    static void PayBeforeCheckRsp(const std::string& json);

    const std::string& CurPayProductId() const { return curPayProductId_; }

  private:
    DomesticChannelPayController() = default;
    void OnBeforeCheck(const std::string& json);
    void WsdkNativePay();
    void PayFailed(PayFailReason reason, const std::string& message, const std::string& productId);
    void PaySuccess(const std::string& orderId, const std::string& productId);
    const ProductCollection& ExtensionProducts() const override { return products_; }

    ProductCollection products_;
    std::string curPayProductId_;
    bool initialized_ = false;
    bool playerInitialized_ = false;
    PayService* payService_ = nullptr;
    // The purchase waiting for its spending check.
    std::string storeProductId_;
    ProductType productType_ = ProductType::Consumable;
    int32_t price_ = 0;
    std::string orderId_;
    std::string platformInfo_;
    std::string accountIdMd5_;
};

}  // namespace QV::NativeCore
