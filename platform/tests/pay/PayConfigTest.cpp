/*
 * Pins the JSON form of the payment records in both directions: the exact text and key order
 * written for native calls, and the fields read back from replies. A renamed, reordered or retyped
 * field shows up here as a changed string or a lost value.
 */
#include "platform/pay/PayConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/util/QVUtilityJson.h"
#include "platform/PlatformSettings.h"

namespace QV::NativeCore {
namespace {

using QVFramework::QVUtility;

TEST(PayConfigTest, RecordsWriteTheirKeysInDeclarationOrder) {
    Config::PayInfo pay;
    pay.store_product_id = "s.gem";
    pay.product_type = 2;
    pay.price = "1250";
    pay.order_id = "o-1";
    pay.notify_url = PlatformSettings().payNotifyUrl;
    // The comparison is on the whole text, so fields left unset must appear as empty strings and
    // not be dropped.
    EXPECT_EQ(
        R"({"store_product_id":"s.gem","product_type":2,"price":"1250","order_id":"o-1","platform_info":"",)"
        R"("payload":"","notify_url":"https://notify.qv.example/pay","product_desc":"","product_name":""})",
        QVUtility::Json::ToJson(pay));
    Config::ConsumeArgument consume{1, "tok", true};
    EXPECT_EQ(R"({"product_type":1,"purchaseToken":"tok","noCallback":true})",
              QVUtility::Json::ToJson(consume));
    Config::RemoveTransactionArgument remove{"t-1", true};
    EXPECT_EQ(R"({"transactionId":"t-1","isCacheForRetry":true})", QVUtility::Json::ToJson(remove));
    Config::PayQueryProductDetailsByData query{{"a", "b"}};
    EXPECT_EQ(R"({"products":["a","b"]})", QVUtility::Json::ToJson(query));
}

TEST(PayConfigTest, RepliesReadTheirFieldsAndNestedRecords) {
    // The entries of inapp are themselves JSON kept as strings, so reading one takes two steps:
    // the outer record first, then the string inside it.
    const auto pending = QVUtility::Json::ToObject<Config::PayQueryUncompleteTransactionByData>(
        R"({"unCompleteArray":{"inapp":["{\"orderId\":\"g-1\"}"],"subs":[]}})");
    ASSERT_EQ(1u, pending.unCompleteArray.inapp.size());
    const auto purchase =
        QVUtility::Json::ToObject<Config::PayNativeByData>(pending.unCompleteArray.inapp[0]);
    EXPECT_EQ("g-1", purchase.orderId);
    const auto google = QVUtility::Json::ToObject<Config::PayNativeByData>(
        R"({"orderId":"g-2","productId":"s.gem","purchaseTime":1700000000000,"purchaseToken":"pt",)"
        R"("acknowledged":true,"purchaseState":1,"obfuscatedProfileId":"p","subsChange":1})");
    // This value does not fit in 32 bits, so the field has to be a 64-bit integer.
    EXPECT_EQ(1700000000000, google.purchaseTime);
    EXPECT_TRUE(google.acknowledged);
    // The number 1 in the reply is read into the enum and must match SubsChanged.
    EXPECT_EQ(Config::PayNativeByData::SubsChanged, google.subsChange);
    EXPECT_EQ(4, QVUtility::Json::ToObject<Config::IntArgument>(R"({"count":4})").count);
    EXPECT_TRUE(QVUtility::Json::ToObject<Config::IsRedPointByData>(R"({"isRedPoint":true})").isRedPoint);
    EXPECT_EQ("s.x", QVUtility::Json::ToObject<Config::ApplePayResult>(R"({"productId":"s.x"})").productId);
}

}  // namespace
}  // namespace QV::NativeCore
