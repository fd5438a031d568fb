/*
 * Holds the configured products and turns their definitions into JSON. ConfigurationBuilder checks
 * and stores each product with starting metadata and files its store id under a group;
 * ProductCollection is the plain list a store fills from those shared objects and searches by
 * either id. Lookups return null when nothing matches.
 */
#include "platform/pay/ConfigurationBuilder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

#include "engine/core/Log.h"

namespace QV::NativeCore {

std::string ProductDefinition::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("ProductId");
    w.String(ProductId.c_str(), static_cast<rapidjson::SizeType>(ProductId.size()));
    w.Key("StoreSpecificId");
    w.String(StoreSpecificId.c_str(), static_cast<rapidjson::SizeType>(StoreSpecificId.size()));
    w.Key("ProductType");
    w.Int(static_cast<int>(Type));
    w.Key("Price");
    const std::string price = Price.ToString();  // every kept digit, with a point
    // Written as raw text so the price stays a JSON number with its exact digits instead of
    // passing through a double. RawValue does not check its input, so the text has to be a valid
    // number.
    w.RawValue(price.c_str(), price.size(), rapidjson::kNumberType);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Ids "a" and "b" give {"oldProductIds":["a","b"]}; an empty list gives an empty array.
std::string ProductDefinition::GetPlatformInfo(const std::vector<std::string>& storeIds) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("oldProductIds");
    w.StartArray();
    for (const std::string& id : storeIds) w.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ProductCollection::AddProduct(std::shared_ptr<Product> product) {
    // Null and repeated product ids are ignored silently, so the first product added under an id
    // stays.
    if (!product || GetProduct(product->Definition.ProductId)) return;
    products_.push_back(std::move(product));
}

std::shared_ptr<Product> ProductCollection::GetProduct(const std::string& productId) const {
    for (const auto& product : products_)
        if (product->Definition.ProductId == productId) return product;
    return nullptr;
}

// Searches in the order of adding; if products share a store id, the first one is returned.
std::shared_ptr<Product> ProductCollection::GetProductByStoreId(const std::string& storeId) const {
    for (const auto& product : products_)
        if (product->Definition.StoreSpecificId == storeId) return product;
    return nullptr;
}

void ConfigurationBuilder::AddProduct(const std::string& id, ProductType type, const std::string& storeId,
                                      const Metadata& metadata, const std::string& price,
                                      const std::string& group) {
    const std::optional<engine::Decimal> parsed = engine::Decimal::Parse(price);
    // Thrown before anything is stored, and before the duplicate test, so a bad price throws even
    // for an id that already exists.
    if (!parsed) throw std::invalid_argument("Input string was not in a correct format.");
    if (byId_.count(id) != 0) {
        engine::Log::Error("Already exist product id : " + id);
        return;
    }
    auto product = std::make_shared<Product>();
    product->Definition = {id, storeId, type, *parsed, group};
    product->Metadata = std::make_shared<ProductMetadata>();
    // Starting values from the configuration, used until a store replaces the metadata with its
    // own.
    product->Metadata->LocalizedPriceString = "\u00a5" + parsed->ToString();
    product->Metadata->LocalizedPrice = *parsed;
    product->Metadata->LocalizedTitle = metadata.Title;
    product->Metadata->LocalizedDescription = metadata.Description;
    product->Metadata->ISOCurrencyCode = "CNY";
    // The map and the list share one object, so a change through either is seen in both.
    byId_[id] = product;
    products_.push_back(product);
    if (group.empty()) return;
    // Groups collect store ids, not product ids, in the order of adding. The first product of a
    // group creates it below.
    for (auto& [name, ids] : groups_) {
        if (name == group) {
            ids.push_back(storeId);
            return;
        }
    }
    groups_.emplace_back(group, std::vector<std::string>{storeId});
}

std::shared_ptr<Product> ConfigurationBuilder::Definition(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// The pointer leads into the builder's own data, so it must not outlive the builder.
const std::vector<std::string>* ConfigurationBuilder::Group(const std::string& name) const {
    for (const auto& [groupName, ids] : groups_)
        if (groupName == name) return &ids;
    return nullptr;
}

}  // namespace QV::NativeCore
