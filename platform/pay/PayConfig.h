#pragma once
// The native pay calls' argument and reply records (Config.*): JSON objects whose keys are the field names,
// in declaration order, written and read by QVUtility::Json (QV_DESCRIBE).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Describe.h"

namespace QV::NativeCore::Config {

// The argument of native "Pay_pay".
struct PayInfo {
    std::string store_product_id;
    int32_t product_type = 0;
    std::string price;
    std::string order_id;
    std::string platform_info;
    std::string payload;
    std::string notify_url;
    std::string product_desc;
    std::string product_name;
};

// {"products": [store ids]}: the request and the reply data of "Pay_queryProductDetails".
struct PayQueryProductDetailsByData {
    std::vector<std::string> products;
};

// Each element one transaction's JSON text.
struct UnCompleteArray {
    std::vector<std::string> inapp;
    std::vector<std::string> subs;
};

struct PayQueryUncompleteTransactionByData {
    UnCompleteArray unCompleteArray;
};

// One Google purchase.
struct PayNativeByData {
    static constexpr int32_t SubsChanged = 1;
    std::string orderId;
    std::string productId;
    int64_t purchaseTime = 0;
    std::string purchaseToken;
    bool acknowledged = false;
    int64_t purchaseState = 0;
    std::string obfuscatedProfileId;
    int32_t subsChange = 0;
};

struct ConsumeProductByData {
    int32_t product_type = 0;
    std::string purchaseToken;
};

struct ConsumeArgument {
    int32_t product_type = 0;
    std::string purchaseToken;
    bool noCallback = false;
};

struct RemoveTransactionArgument {
    std::string transactionId;
    bool isCacheForRetry = false;
};

struct IntArgument {
    int32_t count = 0;
};

struct ApplePayResult {
    std::string productId;
};

struct IsRedPointByData {
    bool isRedPoint = false;
};

// Declared; nothing uses it.
struct LoginByData {
    std::string third_plat;
    std::string third_name;
    std::string third_uid;
    std::string third_token;
};

QV_DESCRIBE(PayInfo, store_product_id, product_type, price, order_id, platform_info, payload, notify_url,
            product_desc, product_name)
QV_DESCRIBE(PayQueryProductDetailsByData, products)
QV_DESCRIBE(UnCompleteArray, inapp, subs)
QV_DESCRIBE(PayQueryUncompleteTransactionByData, unCompleteArray)
QV_DESCRIBE(PayNativeByData, orderId, productId, purchaseTime, purchaseToken, acknowledged, purchaseState,
            obfuscatedProfileId, subsChange)
QV_DESCRIBE(ConsumeProductByData, product_type, purchaseToken)
QV_DESCRIBE(ConsumeArgument, product_type, purchaseToken, noCallback)
QV_DESCRIBE(RemoveTransactionArgument, transactionId, isCacheForRetry)
QV_DESCRIBE(IntArgument, count)
QV_DESCRIBE(ApplePayResult, productId)
QV_DESCRIBE(IsRedPointByData, isRedPoint)
QV_DESCRIBE(LoginByData, third_plat, third_name, third_uid, third_token)

}  // namespace QV::NativeCore::Config
