#pragma once
// What the scripts configure for the payment core: products with their store ids, prices and groups, the
// store to use and, once the player is known, the player's identity. Prices are engine::Decimal in yuan,
// parsed and written in the invariant format. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Decimal.h"
#include "platform/pay/PayTypes.h"

namespace QV::NativeCore {

struct ProductDefinition {
    std::string ProductId;        // the game's id
    std::string StoreSpecificId;  // the store's id
    ProductType Type = ProductType::Consumable;
    engine::Decimal Price;
    std::string Group;  // "" for none

    // {"ProductId", "StoreSpecificId", "ProductType" (integer), "Price" (number)}, in that order.
    std::string ToJson() const;
    // {"oldProductIds":[...]}: a group's store ids in the order they were added, no spaces.
    static std::string GetPlatformInfo(const std::vector<std::string>& storeIds);
};

struct ProductMetadata {
    std::string LocalizedPriceString;
    std::string LocalizedTitle;
    std::string LocalizedDescription;
    std::string ISOCurrencyCode;
    engine::Decimal LocalizedPrice;
};

// One product, shared by the builder's list and every store collection built from it.
struct Product {
    ProductDefinition Definition;
    std::shared_ptr<ProductMetadata> Metadata;  // a store that reads product details replaces it
};

// Products by ProductId in insertion order.
class ProductCollection {
  public:
    // A second product with the same id is ignored.
    void AddProduct(std::shared_ptr<Product> product);
    std::shared_ptr<Product> GetProduct(const std::string& productId) const;
    // The first added whose StoreSpecificId is exactly storeId; null when none.
    std::shared_ptr<Product> GetProductByStoreId(const std::string& storeId) const;
    const std::vector<std::shared_ptr<Product>>& All() const { return products_; }

  private:
    std::vector<std::shared_ptr<Product>> products_;
};

struct PayEventArgs {
    std::string OrderId;
    std::string ProductId;
};

class ConfigurationBuilder {
  public:
    static constexpr const char* PackageVersion = "0.0.1";

    struct Metadata {
        std::string Title;
        std::string Description;
    };

    ConfigurationBuilder() = default;
    // The address is not used.
    explicit ConfigurationBuilder(const std::string& /*wPayServerUrl*/) {}

    // price: invariant decimal text (white space, one sign, "," between digits, one "."); anything else
    // throws std::invalid_argument "Input string was not in a correct format.". An id already configured
    // logs "Already exist product id : " + id and changes nothing.
    void AddProduct(const std::string& id, ProductType type, const std::string& storeId,
                    const Metadata& metadata, const std::string& price, const std::string& group);
    void DisableQueryUnrewardedOrders() { disableQueryUnrewardedOrders_ = true; }
    bool QueryUnrewardedOrdersDisabled() const { return disableQueryUnrewardedOrders_; }

    const std::vector<std::shared_ptr<Product>>& Products() const { return products_; }
    std::shared_ptr<Product> Definition(const std::string& id) const;
    // A group's store ids in the order added; none for a group nothing joined.
    const std::vector<std::string>* Group(const std::string& name) const;

    PayPlatform GetPayPlatform() const { return payPlatform_; }
    void SetPayPlatform(PayPlatform platform) {
        payPlatform_ = platform;
        payPlatformSet_ = true;
    }
    // Whether the scripts ever chose a store (a release build refuses a store it was never told).
    bool PayPlatformSet() const { return payPlatformSet_; }

    std::string ServerId;
    int64_t AccountId = 0;
    int64_t RoleId = 0;

  private:
    std::vector<std::shared_ptr<Product>> products_;
    std::map<std::string, std::shared_ptr<Product>> byId_;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups_;  // in the order first joined
    bool disableQueryUnrewardedOrders_ = false;
    PayPlatform payPlatform_ = PayPlatform::Fake;
    bool payPlatformSet_ = false;
};

}  // namespace QV::NativeCore
