#pragma once
// The interfaces the payment core's stores and listeners share: the script-facing store (IPayController),
// the product-detail reader (IPayExtension), the listeners (IPayListener, IPayAntiAddictionListener) and
// the optional parts of a store. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Decimal.h"
#include "platform/pay/ConfigurationBuilder.h"
#include "platform/pay/PayTypes.h"

namespace QV::NativeCore {

class IPayController {
  public:
    virtual ~IPayController() = default;
    virtual const ProductCollection& Products() const = 0;
    virtual void StartPay(const std::string& orderId, const std::string& productId) = 0;
    // No store supports it: throws std::logic_error.
    virtual void OpenStore() = 0;
};

// Reads a product's current metadata; an unknown product or one without metadata gives "" (and 0).
class IPayExtension {
  public:
    virtual ~IPayExtension() = default;
    virtual std::string GetLocalizedTitle(const std::string& productId) = 0;
    virtual std::string GetLocalizedDescription(const std::string& productId) = 0;
    virtual std::string GetLocalizedPriceString(const std::string& productId) = 0;
    virtual std::string GetPriceCurrencyCode(const std::string& productId) = 0;
    virtual engine::Decimal GetLocalizedPrice(const std::string& productId) = 0;
};

// Google Play's product details: the amount in millionths of the currency unit once the store has read them,
// the configured price before.
class IGooglePayExtension {
  public:
    virtual ~IGooglePayExtension() = default;
    virtual engine::Decimal GetPriceAmountMicros(const std::string& productId) = 0;
    virtual std::string GetPriceAmountMicrosString(const std::string& productId) = 0;
};

// Marks the App Store's extension; nothing more.
class IApplePayExtension {
  public:
    virtual ~IApplePayExtension() = default;
};

// ProcessPurchase: the order is paid and verified and is to be granted; it may be one the scripts did not
// start in this run (unfinished purchases, unrewarded orders).
class IPayListener {
  public:
    virtual ~IPayListener() = default;
    virtual void OnInitializeFailed(InitializationFailReason reason) = 0;
    // extension may be null.
    virtual void OnInitialized(std::shared_ptr<IPayController> controller,
                               std::shared_ptr<IPayExtension> extension) = 0;
    virtual void OnPurchaseFailed(PayFailReason reason, const std::string& errorMsg,
                                  const std::string& productId) = 0;
    virtual void ProcessPurchase(const PayEventArgs& eventArgs) = 0;
};

class IPayAntiAddictionListener {
  public:
    virtual ~IPayAntiAddictionListener() = default;
    virtual void OnPayBeforeCheckFailed(const std::string& errorMsg) = 0;
    virtual void OnPayBeforeCheckSuccess(const std::string& json) = 0;
};

// The receiver of the native pay reply ("Pay_payCallback").
class IPayNativeCallback {
  public:
    virtual ~IPayNativeCallback() = default;
    virtual void OnNativePay(const std::string& json) = 0;
};

class PayService;

// What PayService asks of the store it chose; PayService is its only caller. price is in fen.
class IPayStore {
  public:
    virtual ~IPayStore() = default;
    virtual bool IsInitialize() const = 0;
    virtual bool IsInitializePlayer() const = 0;
    virtual void Initialize(PayService& service) = 0;
    virtual void InitializePlayer() = 0;
    virtual void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                                const std::string& orderId, const std::string& platformInfo) = 0;
    virtual void QueryPendingTransaction() = 0;
    virtual void ConsumeTransaction(const std::string& id) = 0;
    virtual void UpdateStore() = 0;
    virtual void PauseStore() = 0;
    virtual void ResumeStore() = 0;
};

// A store's product query, which waits until the native SDK has started.
class IQueryProductDetails {
  public:
    virtual ~IQueryProductDetails() = default;
    virtual void QueryProductDetails() = 0;
};

}  // namespace QV::NativeCore
