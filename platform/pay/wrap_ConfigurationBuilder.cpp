// How scripts see the payment core's configuration: QV.NativeCore.ConfigurationBuilder with its Metadata,
// Product and ProductDefinition, and the tables PayPlatform, PayFailReason and ProductType.
#include "platform/pay/ConfigurationBuilder.h"

#include <memory>
#include <string>
#include <utility>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"

namespace QV::NativeCore {

namespace {

// Empty tag types: each is the template argument of one BindEnum call, so the three tables are
// bound under three distinct types.
struct PayPlatformTable {};
struct PayFailReasonTable {};
struct ProductTypeTable {};

}  // namespace

// Registers the three enum tables and then the classes. Enums cross the boundary as int32_t in the
// property lambdas, so the numbers a script reads there can be compared with the entries of these
// tables.
void WrapConfigurationBuilder(binding::LuaEnv& env) {
    // Each row pairs a script name with its enumerator. The list is written by hand, so an
    // enumerator added to PayTypes.h stays unknown to scripts until it gets a row here.
    static const std::pair<const char*, PayPlatform> kPlatforms[] = {
        {"Fake", PayPlatform::Fake},
        {"GoogleStore", PayPlatform::GoogleStore},
        {"AppleStore", PayPlatform::AppleStore},
        {"Domestic", PayPlatform::Domestic},
        {"WindowsStore", PayPlatform::WindowsStore},
        {"WeChatMini", PayPlatform::WeChatMini},
        {"MiniProgram", PayPlatform::MiniProgram}};
    using F = PayFailReason;
    // Must cover the values that onPurchaseFailed can report, since scripts tell the reasons apart
    // by these names.
    static const std::pair<const char*, PayFailReason> kReasons[] = {
        {"InvalidProductId", F::InvalidProductId},
        {"NativePayFailed", F::NativePayFailed},
        {"OtherProductPaying", F::OtherProductPaying},
        {"InitializeFailed", F::InitializeFailed},
        {"UserCancel", F::UserCancel},
        {"VerifyOrderIdFailed", F::VerifyOrderIdFailed},
        {"InvalidOrderInfo", F::InvalidOrderInfo},
        {"SubsChanged", F::SubsChanged},
        {"PreOrderFail", F::PreOrderFail},
        {"QQPayFail", F::QQPayFail}};
    // The same numbers serve both ways: AddProduct takes one as its type, and ProductDefinition's
    // ProductType property returns one.
    static const std::pair<const char*, ProductType> kTypes[] = {
        {"Consumable", ProductType::Consumable},
        {"NonConsumable", ProductType::NonConsumable},
        {"Subscription", ProductType::Subscription}};
    binding::BindEnum<PayPlatformTable>(env, "QV.NativeCore.PayPlatform", kPlatforms);
    binding::BindEnum<PayFailReasonTable>(env, "QV.NativeCore.PayFailReason", kReasons);
    binding::BindEnum<ProductTypeTable>(env, "QV.NativeCore.ProductType", kTypes);

    // Scripts can construct Metadata themselves because AddProduct needs one as an argument.
    binding::ClassBinder<ConfigurationBuilder::Metadata>(env, "QV.NativeCore.ConfigurationBuilder.Metadata")
        .Constructor<>()
        .Property("Title", &ConfigurationBuilder::Metadata::Title)
        .Property("Description", &ConfigurationBuilder::Metadata::Description);
    // No constructor is bound, so a script cannot create a definition by itself and describes a
    // product through AddProduct instead. Price is converted to double, which holds a fraction
    // such as 0.1 only approximately; exact decimal arithmetic is not possible on the script's
    // side.
    binding::ClassBinder<ProductDefinition>(env, "QV.NativeCore.ProductDefinition")
        .Property("ProductId", [](const ProductDefinition& d) { return d.ProductId; })
        .Property("StoreSpecificId", [](const ProductDefinition& d) { return d.StoreSpecificId; })
        .Property("ProductType", [](const ProductDefinition& d) { return static_cast<int32_t>(d.Type); })
        .Property("Price", [](const ProductDefinition& d) { return d.Price.ToDouble(); })
        .Property("Group", [](const ProductDefinition& d) { return d.Group; })
        .Method("ToJson", &ProductDefinition::ToJson);
    // Gives scripts read access to the definition only; the property has a getter and no setter.
    binding::ClassBinder<Product>(env, "QV.NativeCore.Product")
        .Property("ProductDefinition", [](const Product& p) { return p.Definition; });
    // PayPlatform is the one instance property here with a setter. It casts whatever int32_t it
    // gets without a range check, so scripts must pass a value from the PayPlatform table, such as
    // 1 for GoogleStore. ServerId, AccountId and RoleId can be read but not assigned from a
    // script.
    binding::ClassBinder<ConfigurationBuilder>(env, "QV.NativeCore.ConfigurationBuilder")
        .Constructor<>()
        .StaticProperty("PackageVersion", [] { return std::string(ConfigurationBuilder::PackageVersion); })
        .Method("AddProduct",
                [](ConfigurationBuilder& b, const std::string& id, ProductType type,
                   const std::string& storeId, const ConfigurationBuilder::Metadata& metadata,
                   const std::string& price, const std::optional<std::string>& group) {
                    // The price comes in as text, not as a number. The group is optional, and
                    // leaving it out is the same as passing "".
                    b.AddProduct(id, type, storeId, metadata, price, group.value_or(""));
                })
        .Method("DisableQueryUnrewardedOrders", &ConfigurationBuilder::DisableQueryUnrewardedOrders)
        .Property(
            "PayPlatform",
            [](const ConfigurationBuilder& b) { return static_cast<int32_t>(b.GetPayPlatform()); },
            [](ConfigurationBuilder& b, int32_t v) { b.SetPayPlatform(static_cast<PayPlatform>(v)); })
        .Property("ServerId", [](const ConfigurationBuilder& b) { return b.ServerId; })
        .Property("AccountId", [](const ConfigurationBuilder& b) { return b.AccountId; })
        .Property("RoleId", [](const ConfigurationBuilder& b) { return b.RoleId; });
}

}  // namespace QV::NativeCore
