/*
 * Follows a product from the builder, which parses its price and makes its display metadata, to
 * the collection that finds it again by product id or store id. Both hold the same shared product
 * object, and a second product with a known id changes nothing in either. The names that the pay
 * server uses for stores and product types are checked beside it. The last test drives the builder
 * and these names from Lua, where a C++ exception arrives as a script error. No store is
 * initialized and no server is needed.
 */
#include "platform/pay/ConfigurationBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/core/Log.h"
#include "platform/pay/PayService.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

TEST(ConfigurationBuilderTest, AddProductParsesThePriceAndMakesTheDisplayMetadata) {
    ConfigurationBuilder builder;
    builder.AddProduct("gem", ProductType::Consumable, "s.gem", {"Gems", "A bag"}, "12.50", "");
    ASSERT_EQ(1u, builder.Products().size());
    const Product& gem = *builder.Products()[0];
    // The escape is the yen sign, set directly before the price.
    EXPECT_EQ("\u00a512.50", gem.Metadata->LocalizedPriceString);
    EXPECT_EQ("CNY", gem.Metadata->ISOCurrencyCode);
    // The price keeps its two decimals, which a floating-point number would lose: "12.50" stays
    // 12.50 here and in the JSON below, where it is an unquoted number.
    EXPECT_EQ("12.50", gem.Metadata->LocalizedPrice.ToString());
    EXPECT_EQ("Gems", gem.Metadata->LocalizedTitle);
    EXPECT_EQ("A bag", gem.Metadata->LocalizedDescription);
    EXPECT_EQ(R"({"ProductId":"gem","StoreSpecificId":"s.gem","ProductType":0,"Price":12.50})",
              gem.Definition.ToJson());

    struct Case {
        const char* price;
        const char* kept;
    };
    // Blanks around the number and a leading plus sign are dropped, and a comma counts as a group
    // separator: "1,250.75" becomes 1250.75.
    const Case parsed[] = {{" +3.5 ", "3.5"}, {"1,250.75", "1250.75"}};
    int n = 0;
    for (const Case& c : parsed) {
        // Each round needs a new id. A repeated one would be refused, and back() would then give
        // the product of the round before.
        builder.AddProduct("p" + std::to_string(n++), ProductType::NonConsumable, "s.p", {}, c.price, "");
        EXPECT_EQ(c.kept, builder.Products().back()->Definition.Price.ToString());
    }
    EXPECT_THROW(builder.AddProduct("bad", ProductType::Consumable, "s.bad", {}, "abc", ""),
                 std::invalid_argument);
    // A price that cannot be parsed leaves no half-made product behind.
    EXPECT_EQ(nullptr, builder.Definition("bad"));
}

TEST(ConfigurationBuilderTest, ASecondIdKeepsTheFirstAndJoinsNoGroup) {
    // The capture has to exist before the products are added. It still records while the console
    // is switched off for the expected error.
    engine::LogCapture log;
    engine::Log::SetConsoleEnabled(false);
    ConfigurationBuilder builder;
    builder.AddProduct("gem", ProductType::Consumable, "s.a", {}, "1", "pack");
    // Type, store id and price all differ from the first "gem", and none of them is taken over.
    // The duplicate is logged as an error and does not throw.
    builder.AddProduct("gem", ProductType::Subscription, "s.b", {}, "2", "pack");
    builder.AddProduct("coin", ProductType::Consumable, "s.c", {}, "3", "pack");
    engine::Log::SetConsoleEnabled(true);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Already exist product id : gem"));
    ASSERT_EQ(2u, builder.Products().size());
    EXPECT_EQ("s.a", builder.Definition("gem")->Definition.StoreSpecificId);
    ASSERT_NE(nullptr, builder.Group("pack"));
    // The group lists store ids in the order they were added. "s.b" is missing because the refused
    // product never joined.
    EXPECT_EQ(R"({"oldProductIds":["s.a","s.c"]})",
              ProductDefinition::GetPlatformInfo(*builder.Group("pack")));
    // An unknown group is a null pointer, not an empty group, so callers have to test for it.
    EXPECT_EQ(nullptr, builder.Group("other"));
}

TEST(ConfigurationBuilderTest, CollectionFindsByIdAndTheFirstOfAStoreId) {
    ConfigurationBuilder builder;
    builder.AddProduct("one", ProductType::Consumable, "shared", {}, "1", "");
    builder.AddProduct("two", ProductType::Consumable, "shared", {}, "2", "");
    ProductCollection collection;
    for (const auto& product : builder.Products()) collection.AddProduct(product);
    // Adding a product that is already there is ignored: three additions leave two products.
    collection.AddProduct(builder.Products()[0]);
    EXPECT_EQ(2u, collection.All().size());
    // Two products may share a store id; the one added first is found. The search is
    // case-sensitive, so "Shared" finds nothing.
    EXPECT_EQ("one", collection.GetProductByStoreId("shared")->Definition.ProductId);
    EXPECT_EQ(nullptr, collection.GetProductByStoreId("Shared"));
    EXPECT_EQ("two", collection.GetProduct("two")->Definition.ProductId);
    EXPECT_EQ(nullptr, collection.GetProduct("three"));
    EXPECT_EQ(builder.Products()[1].get(), collection.GetProduct("two").get()) << "one object, shared";
}

TEST(WPayTest, PayServerNamesOfStoresAndProductTypes) {
    const std::pair<PayPlatform, const char*> names[] = {{PayPlatform::Fake, "fake"},
                                                         {PayPlatform::GoogleStore, "google_play"},
                                                         {PayPlatform::AppleStore, "ios"},
                                                         {PayPlatform::Domestic, ""},
                                                         {PayPlatform::WindowsStore, "windows"},
                                                         {PayPlatform::WeChatMini, "wechat_game"},
                                                         {PayPlatform::MiniProgram, "mini_program"}};
    for (const auto& [platform, name] : names) EXPECT_EQ(name, WPay::GetPayPlatformName(platform));
    // 7 lies outside the listed stores and throws. An empty name is no sign of an error, since it
    // is the valid answer for Domestic.
    EXPECT_THROW(WPay::GetPayPlatformName(static_cast<PayPlatform>(7)), std::logic_error);
    EXPECT_EQ("subs", WPay::GetPayNameWithPlatform(ProductType::Subscription));
    EXPECT_EQ("inapp", WPay::GetPayNameWithPlatform(ProductType::NonConsumable));
    EXPECT_EQ("inapp", WPay::GetPayNameWithPlatform(ProductType::Consumable));
}

TEST(ConfigurationBuilderTest, ScriptsConfigureProductsAndTheStore) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    try {
        // A failed assert raises a Lua error, which reaches the test as a LuaException. Enum
        // values compare equal to plain numbers, such as 3 for Domestic, and nil is accepted as
        // the group of "sub". The searches in error texts pass true as their last argument because
        // the dot in the message would otherwise be a pattern character.
        env.DoString(R"(
            local N = QV.NativeCore
            local builder = N.ConfigurationBuilder()
            assert(builder.PayPlatform == N.PayPlatform.Fake)
            builder.PayPlatform = N.PayPlatform.Domestic
            assert(builder.PayPlatform == 3)
            local md = N.ConfigurationBuilder.Metadata()
            md.Title = "Gems"
            md.Description = "A bag"
            assert(md.Title == "Gems")
            builder:AddProduct("gem", N.ProductType.Consumable, "s.gem", md, "12.50", "")
            builder:AddProduct("sub", N.ProductType.Subscription, "s.sub", md, "6", nil)
            local ok, err = pcall(builder.AddProduct, builder, "x", N.ProductType.Consumable, "s.x", md, "abc", "")
            assert(not ok and tostring(err):find("Input string was not in a correct format.", 1, true), tostring(err))
            builder:DisableQueryUnrewardedOrders()
            assert(builder.ServerId == "" and builder.AccountId == 0 and builder.RoleId == 0)
            assert(N.PayFailReason.VerifyOrderIdFailed == 5 and N.PayFailReason.QQPayFail == 9)
            assert(N.ConfigurationBuilder.PackageVersion == "0.0.1")
            assert(N.WPay.GetPayPlatformName(N.PayPlatform.GoogleStore) == "google_play")
            assert(N.WPay.GetPayNameWithPlatform(N.ProductType.Subscription) == N.WPay.PayType_Subs)
            local ok2, err2 = pcall(N.WPay.GetPayPlatformName, 9)
            assert(not ok2 and tostring(err2):find("Invalid Platform type.", 1, true), tostring(err2))
        )",
                     "pay");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
}

}  // namespace
}  // namespace QV::NativeCore
