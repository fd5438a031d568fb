#pragma once
// IPayExtension over a store's own products: each answer is read from the product's current metadata, so a
// store that replaced it from the store's product details answers with those. Main thread.

#include <memory>
#include <string>

#include "platform/pay/ConfigurationBuilder.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

class MetadataExtension : public IPayExtension {
  public:
    std::string GetLocalizedTitle(const std::string& productId) override {
        const auto metadata = MetadataOf(productId);
        return metadata ? metadata->LocalizedTitle : "";
    }
    std::string GetLocalizedDescription(const std::string& productId) override {
        const auto metadata = MetadataOf(productId);
        return metadata ? metadata->LocalizedDescription : "";
    }
    std::string GetLocalizedPriceString(const std::string& productId) override {
        const auto metadata = MetadataOf(productId);
        return metadata ? metadata->LocalizedPriceString : "";
    }
    std::string GetPriceCurrencyCode(const std::string& productId) override {
        const auto metadata = MetadataOf(productId);
        return metadata ? metadata->ISOCurrencyCode : "";
    }
    engine::Decimal GetLocalizedPrice(const std::string& productId) override {
        const auto metadata = MetadataOf(productId);
        return metadata ? metadata->LocalizedPrice : engine::Decimal();
    }

  protected:
    virtual const ProductCollection& ExtensionProducts() const = 0;
    std::shared_ptr<ProductMetadata> MetadataOf(const std::string& productId) const {
        const std::shared_ptr<Product> product = ExtensionProducts().GetProduct(productId);
        return product ? product->Metadata : nullptr;
    }
};

}  // namespace QV::NativeCore
