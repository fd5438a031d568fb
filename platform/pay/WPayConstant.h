/*
 * Keeps the strings and numbers of the receipt check in one place, so that the code building a
 * request and the code reading its reply agree on them.
 */
#pragma once
// The constants the stores share: native result codes, receipt-check codes and the keys of the receipt
// check and of its reply.

namespace QV::NativeCore {

// VerifyOrder_ names are keys of the request that ReceiptCheck::ToJson writes, and VerifyOrderRsp_
// names are keys of the reply. The two sets are not interchangeable: the order id is "order_id" in
// the request but "orderid" in the reply.
struct WPayConstant {
    static constexpr int Google_Success = 0;
    static constexpr int Google_Cancel = 1;
    static constexpr const char* Google_PurchaseToken = "purchaseToken";
    static constexpr const char* Google_ProductType = "productType";
    // The codes jump from 3 to 9, so they must be compared by value and not used as an index or a
    // range.
    static constexpr int VerifyPayOrder_OK = 0;
    static constexpr int VerifyPayOrder_OrderArgsFailed = 1;
    static constexpr int VerifyPayOrder_ThirdVerifyFailed = 2;
    static constexpr int VerifyPayOrder_FailedAndFinish = 3;
    static constexpr int VerifyPayOrder_AlreadyFinish = 9;
    static constexpr const char* VerifyOrder_OrderId = "order_id";
    static constexpr const char* VerifyOrder_Currency = "currency";
    static constexpr const char* VerifyOrder_Package = "package";
    static constexpr const char* VerifyOrder_Plat = "plat";
    static constexpr const char* VerifyOrder_StoreId = "store_id";
    static constexpr const char* VerifyOrder_Account = "account";
    static constexpr const char* VerifyOrder_UId = "uid";
    static constexpr const char* VerifyOrder_PayType = "pay_type";
    static constexpr const char* VerifyOrder_Token = "third_receipt";
    static constexpr const char* VerifyOrder_ReceiptData = "receipt_data";
    static constexpr const char* VerifyOrder_OrderCreate = "order_create";
    static constexpr const char* VerifyOrder_PayPrice = "pay_price";
    static constexpr const char* VerifyOrder_DeviceId = "device_id";
    static constexpr const char* VerifyOrder_SId = "sid";
    static constexpr const char* VerifyOrderRsp_Code = "code";
    static constexpr const char* VerifyOrderRsp_ErrMsg = "errmsg";
    static constexpr const char* VerifyOrderRsp_OrderId = "orderid";
    // These two keys are capitalised, unlike the receipt check's, and JSON member lookup is
    // case-sensitive.
    static constexpr const char* Native_ErrorCode = "ErrorCode";
    static constexpr const char* Native_Data = "Data";
};

}  // namespace QV::NativeCore
