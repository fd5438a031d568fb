/*
 * Takes an App Store purchase from the request to the granted product, and works off transactions
 * the native side still holds. StartPay records curPayProductId_ and calls the native pay; a
 * successful reply, or an idle UpdateStore tick, moves one queued transaction into current_.
 * VerifyPayOrder posts it to the pay server, an accepted answer leads to the native finish, and
 * FinishReply ends in PaySuccess. Failed attempts go to VerifyCurTransactionItemFailed, which lets
 * UpdateStore count down to a retry or gives up through PayFailed. Initialize, a good products
 * reply and InitializePlayer must all have come before StartPay or UpdateStore does its work.
 */
#include "platform/pay/ApplePayController.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <utility>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/PayConfig.h"
#include "platform/pay/PayService.h"
#include "platform/pay/ReceiptCheck.h"
#include "platform/pay/StoreReplies.h"
#include "platform/pay/WPayConstant.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kTag = Log::WLogClient::TagPay;

// Guards the top of each ApplePayNativeInterface method. Calls that ApplePayController makes
// through EventServiceCall itself, such as Pay_pay or Pay_hideHud, do not pass through here.
bool OnIPhone(const char* operation) {
    if (engine::Application::Platform() == engine::Application::kIPhonePlayer) return true;
    Log::WLogClient::ReportFatal(kTag, operation, "Application.platform is not IPhonePlayer");
    return false;
}

using detail::IntOf;
using detail::MemberOf;
using detail::TextOf;

std::string Ids(const std::string& orderId, const std::string& productId) {
    return detail::PurchaseIds(orderId, productId);
}

// Used for the report in PayFailed only. There is no default case, so a compiler with switch
// warnings on can point out a new PayFailReason; until it is added here, its name is logged as
// empty text.
const char* ReasonName(PayFailReason reason) {
    switch (reason) {
        case PayFailReason::InvalidProductId:
            return "InvalidProductId";
        case PayFailReason::NativePayFailed:
            return "NativePayFailed";
        case PayFailReason::OtherProductPaying:
            return "OtherProductPaying";
        case PayFailReason::InitializeFailed:
            return "InitializeFailed";
        case PayFailReason::UserCancel:
            return "UserCancel";
        case PayFailReason::VerifyOrderIdFailed:
            return "VerifyOrderIdFailed";
        case PayFailReason::InvalidOrderInfo:
            return "InvalidOrderInfo";
        case PayFailReason::SubsChanged:
            return "SubsChanged";
        case PayFailReason::PreOrderFail:
            return "PreOrderFail";
        case PayFailReason::QQPayFail:
            return "QQPayFail";
    }
    return "";
}

// "localizedPrice": a whole or floating number, or anything else read as a decimal text.
std::optional<engine::Decimal> PriceOf(const rapidjson::Value& value, std::string* error) {
    if (value.IsInt64()) return engine::Decimal(value.GetInt64(), 0);
    std::string text;
    if (value.IsString()) {
        text = value.GetString();
    } else {
        // A floating number is written back as JSON text and parsed from that, so 4.99 reaches
        // Decimal as "4.99" and not as the long binary fraction a double holds. A value such as
        // true or null takes the same path and is left for Parse to refuse.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        text.assign(buffer.GetString(), buffer.GetSize());
    }
    std::optional<engine::Decimal> price = engine::Decimal::Parse(text);
    if (!price) *error = "Input string was not in a correct format.";
    return price;
}

}  // namespace

void ApplePayNativeInterface::RequestProducts(const std::vector<std::string>& productIds) {
    if (!OnIPhone("RequestProducts")) return;
    Config::PayQueryProductDetailsByData request;
    request.products = productIds;
    const std::string json = QVFramework::QVUtility::Json::ToJson(request);
    Log::WLogClient::ReportInfo(kTag, "RequestProducts", "Apple Pay NativeInit. productData json:" + json);
    EventServiceCall::NativeCallFuncWithCallback("Pay_queryProductDetails", json);
}

// Asks the native side synchronously. No answer, an empty one, one that does not parse and a
// negative count such as -1 all give 0, so callers treat a failed query as an empty queue and may
// ask again on a later tick.
uint64_t ApplePayNativeInterface::CheckPendingTransactionsCount() {
    if (!OnIPhone("CheckPendingTransactionsCount")) return 0;
    const std::optional<std::string> answer =
        EventServiceCall::NativeCallWithReturn("Pay_checkPendingTransactionsCount", "");
    if (!answer || answer->empty()) return 0;
    try {
        const int32_t count = QVFramework::QVUtility::Json::ToObject<Config::IntArgument>(*answer).count;
        return count > 0 ? static_cast<uint64_t>(count) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Takes the item out of the native queue, so the caller holds the only text it will get from this
// call. An empty result stands for both the wrong platform and a missing answer.
std::string ApplePayNativeInterface::DequeuePendingTransactionItem() {
    if (!OnIPhone("DequeuePendingTransactionItem")) return "";
    return EventServiceCall::NativeCallWithReturn("Pay_dequeuePendingTransactionItem", "").value_or("");
}

// The transaction id travels in the purchaseToken field. With noCallback false the controller
// expects a reply and sets awaitingFinish_ before calling; with true it has already let go of the
// transaction.
void ApplePayNativeInterface::FinishTransaction(const std::string& transactionId, bool noCallback) {
    if (!OnIPhone("FinishTransaction")) return;
    // The transaction id stays out of the report.
    Log::WLogClient::ReportInfo(kTag, "FinishTransaction", "call finish transaction, transactionId:");
    Config::ConsumeArgument argument;
    argument.product_type = 0;
    argument.purchaseToken = transactionId;
    argument.noCallback = noCallback;
    EventServiceCall::NativeCallFuncWithCallback("Pay_consumeProduct",
                                                 QVFramework::QVUtility::Json::ToJson(argument));
}

// isCache is sent as isCacheForRetry. The controller passes true when a transaction was given up
// without a final answer from the server, and false when the server declared it finished.
void ApplePayNativeInterface::RemovePendingTransactionItem(const std::string& transactionId, bool isCache) {
    if (!OnIPhone("RemovePendingTransactionItem")) return;
    Config::RemoveTransactionArgument argument;
    argument.transactionId = transactionId;
    argument.isCacheForRetry = isCache;
    EventServiceCall::NativeCallFuncWithCallback("Pay_removePendingTransactionItem",
                                                 QVFramework::QVUtility::Json::ToJson(argument));
}

void ApplePayNativeInterface::RetryVerifyCacheRemovePendingTransactions() {
    if (!OnIPhone("RetryVerifyCacheRemovePendingTransactions")) return;
    EventServiceCall::NativeCallFuncWithCallback("Pay_retryVerifyCacheRemovePendingTransactions", "");
}

ApplePayController& ApplePayController::Instance() {
    // Allocated once and never deleted, so it is not destroyed at process exit, and the static
    // callbacks and the timer and web lambdas can go through Instance() at any time.
    static ApplePayController* const instance = new ApplePayController();
    return *instance;
}

std::shared_ptr<ApplePayController> ApplePayController::Shared() {
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // deletes nothing. Its use_count is 0, so a weak_ptr made from it is expired at once.
    return std::shared_ptr<ApplePayController>(std::shared_ptr<void>(), &Instance());
}

void ApplePayController::Reset() {
    // Must come before the assignment, which clears service_ and verifyTimer_; afterwards the
    // running timeout could no longer be stopped.
    StopVerifyTimer();
    *this = ApplePayController();
}

// Starts the store over: both ready flags drop, so InitializePlayer has to be called after this
// and not before. The service is kept as a plain pointer and has to outlive its use here. The
// store is ready only once ProductsReply has handled the answer to the request sent at the end.
void ApplePayController::Initialize(PayService& service) {
    initialized_ = false;
    playerInitialized_ = false;
    service_ = &service;
    products_ = ProductCollection();
    std::vector<std::string> storeIds;
    for (const auto& product : service.Builder()->Products()) {
        // The collection shares the Product objects with the builder, so metadata set later by
        // ProductsReply is seen through both.
        products_.AddProduct(product);
        storeIds.push_back(product->Definition.StoreSpecificId);
    }
    ApplePayNativeInterface::RequestProducts(storeIds);
}

// With both flags down, UpdateStore and ResumeStore return at once and StartPay refuses, until the
// store is initialized again.
void ApplePayController::Dispose() {
    initialized_ = false;
    playerInitialized_ = false;
}

void ApplePayController::OpenStore() {
    throw std::logic_error("The method or operation is not implemented.");
}

void ApplePayController::ResumeStore() {
    if (initialized_ && playerInitialized_)
        ApplePayNativeInterface::RetryVerifyCacheRemovePendingTransactions();
}

void ApplePayController::QueryPendingTransaction() {
    if (ApplePayNativeInterface::CheckPendingTransactionsCount() != 0)
        static_cast<void>(ApplePayNativeInterface::DequeuePendingTransactionItem());
}

void ApplePayController::FinishTransaction(const std::string& transactionId, bool noCallback) {
    ApplePayNativeInterface::FinishTransaction(transactionId, noCallback);
}

void ApplePayController::OnProductsRetrieved(const std::string& json) {
    Instance().ProductsReply(json);
}

void ApplePayController::OnNativeFinishTransaction(const std::string& json) {
    Instance().FinishReply(json);
}

// Hands the reply to PayService, whatever the method's name says of the platform, instead of
// calling Instance() as the two replies above do.
void ApplePayController::OnNativePayCallback(const std::string& json) {
    PayService::AndroidOnNativePay(json);
}

// Only reports. The purchase is not ended here, so curPayProductId_ keeps its value and StartPay
// goes on refusing.
void ApplePayController::OnProductPurchaseDeferred(const std::string& json) {
    Log::WLogClient::ReportInfo(kTag, "OnProductPurchaseDeferred",
                                "Apple pay purchase deferred,jsonArgs is:" + ReportRedactor::Redact(json));
}

void ApplePayController::OnRestore(const std::string& /*json*/) {}

void ApplePayController::ProductsReply(const std::string& json) {
    // Starts as a failure, so an empty reply, for which ParseConfig is not called, ends in the
    // warning below.
    int status = -1;
    std::string message;
    const std::optional<std::string> data =
        json.empty() ? std::nullopt : EventNativeHelper::ParseConfig(json, status, message);
    rapidjson::Document reply;
    if (data) reply.Parse(data->data(), data->size());
    const rapidjson::Value* list = MemberOf(reply, "products");
    // A success without its product list cannot initialise the store either.
    if (status != AppleStatusCode::Success || !list || !list->IsArray()) {
        Log::WLogClient::ReportWarning(kTag, "OnProductsRetrieved", "Retrieve apple product failed");
        return;
    }
    for (const auto& element : list->GetArray()) {
        // Declared outside the if because info may point to it for the rest of the pass. An
        // element can be an object or a string that itself holds the JSON of one.
        rapidjson::Document text;
        const rapidjson::Value* info = &element;
        if (element.IsString()) {
            text.Parse(element.GetString(), element.GetStringLength());
            info = &text;
        }
        const std::shared_ptr<Product> product =
            products_.GetProductByStoreId(TextOf(*info, "storeSpecificId"));
        const rapidjson::Value* metadata = MemberOf(*info, "metadata");
        // Products that are not configured here, or that come without a metadata object, are
        // passed over and keep the metadata they had; the rest of the list is still read.
        if (!product || !metadata || !metadata->IsObject()) continue;
        auto read = std::make_shared<ProductMetadata>();
        if (const rapidjson::Value* price = MemberOf(*metadata, "localizedPrice")) {
            std::string error;
            // A price that cannot be read is reported but does not drop the product:
            // LocalizedPrice keeps its default and the texts below are still taken.
            const std::optional<engine::Decimal> value = PriceOf(*price, &error);
            if (value)
                read->LocalizedPrice = *value;
            else
                Log::WLogClient::ReportFatal(kTag, "OnProductsRetrieved",
                                             "Convert localized price failed with exception " + error);
        }
        read->ISOCurrencyCode = TextOf(*metadata, "isoCurrencyCode");
        read->LocalizedPriceString = TextOf(*metadata, "localizedPriceString");
        read->LocalizedTitle = TextOf(*metadata, "localizedTitle");
        read->LocalizedDescription = TextOf(*metadata, "localizedDescription");
        // Replaces the whole object instead of editing it, so code that still holds the old
        // metadata pointer keeps a consistent set of values.
        product->Metadata = std::move(read);
    }
    // Reached even if no element matched a product, since a valid list is enough. The flag is set
    // before the listener runs, so the listener already sees an initialized store.
    initialized_ = true;
    if (service_ && service_->Listener()) service_->Listener()->OnInitialized(Shared(), Shared());
}

// Tests run from the product to the store's state, and the first that fails decides the reason the
// listener gets. Nothing is stored until all have passed.
void ApplePayController::StartPay(const std::string& orderId, const std::string& productId) {
    const std::shared_ptr<IPayListener> listener = service_ ? service_->Listener() : nullptr;
    // Calls the listener directly and not PayFailed. If the product already being paid is
    // requested again, PayFailed would find the same id, clear curPayProductId_ and hide the
    // indicator of the purchase still running.
    auto fail = [&](PayFailReason reason, const char* text) {
        if (listener) listener->OnPurchaseFailed(reason, text, productId);
    };
    const std::shared_ptr<Product> product = products_.GetProduct(productId);
    if (!product) {
        Log::WLogClient::ReportError(kTag, "StartPay", "targetProduct is null. " + Ids(orderId, productId));
        return fail(PayFailReason::InvalidProductId, "Invalid product Id");
    }
    if (!curPayProductId_.empty()) {
        Log::WLogClient::ReportWarning(kTag, "StartPay", "Other product paying. " + Ids(orderId, productId));
        return fail(PayFailReason::OtherProductPaying, "Other product paying");
    }
    if (!initialized_) {
        Log::WLogClient::ReportWarning(kTag, "StartPay",
                                       "Invalid initialize status. " + Ids(orderId, productId));
        return fail(PayFailReason::InitializeFailed, "Invalid initialize status");
    }
    if (!playerInitialized_) {
        Log::WLogClient::ReportWarning(kTag, "StartPay",
                                       "Invalid initialize player status. " + Ids(orderId, productId));
        return fail(PayFailReason::InitializeFailed, "Invalid initialize player status");
    }
    // Set before the native call, so a reply that arrives during it already finds the purchase in
    // progress.
    curPayProductId_ = productId;
    // Turns yuan into whole fen in decimal arithmetic: 19.99 * 100 is exactly 1999. With doubles
    // the product falls just below 1999, and the conversion to a whole number would cut it to
    // 1998.
    const auto fen = static_cast<int32_t>((product->Definition.Price * engine::Decimal(100, 0)).ToLong());
    StartPayNative(product->Definition.StoreSpecificId, product->Definition.Type, fen, orderId, "");
}

void ApplePayController::StartPayNative(const std::string& storeProductId, ProductType productType,
                                        int32_t price, const std::string& orderId,
                                        const std::string& platformInfo) {
    // Each start shows the indicator; PayFailed and PaySuccess hide it, so a path that ends a
    // purchase has to go through one of them.
    EventServiceCall::NativeCallFuncWithCallback("Pay_showHud", "");
    Config::PayInfo info;
    info.store_product_id = storeProductId;
    info.product_type = static_cast<int32_t>(productType);
    // The native side gets the amount as text, for example "1999".
    info.price = std::to_string(price);
    info.order_id = orderId;
    info.platform_info = platformInfo;
    EventServiceCall::NativeCallFuncWithCallback("Pay_pay", QVFramework::QVUtility::Json::ToJson(info));
}

// Handles the native answer to Pay_pay. A success does not complete the purchase, it only means
// there may be a transaction to verify; a cancel or failure ends it through PayFailed.
void ApplePayController::OnNativePay(const std::string& json) {
    if (!service_) {
        engine::Log::Warning("OnNativePayCallback too early,iap controller did not initialize yet");
        return;
    }
    if (json.empty()) {
        Log::WLogClient::ReportFatal(kTag, "OnNativePay", "Native pay args is null");
        return PayFailed(PayFailReason::NativePayFailed, "Native pay args is null.", curPayProductId_);
    }
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    const std::string redacted = ReportRedactor::Redact(json);
    if (status == AppleStatusCode::Success) {
        Log::WLogClient::ReportInfo(kTag, "OnNativePay", "Native pay success,jsonArgs is " + redacted);
        // The transaction is pulled from the native queue, not read from this reply. If another
        // one is being verified, the new one stays queued until UpdateStore finds current_ empty.
        return ChooseNextVerifyTransactionItem();
    }
    rapidjson::Document reply;
    if (data) reply.Parse(data->data(), data->size());
    // A reply naming no configured product ends the purchase in progress.
    std::string productId = ProductIdOf(TextOf(reply, "productId"));
    if (productId.empty()) productId = curPayProductId_;
    if (status == AppleStatusCode::UserCancel) {
        Log::WLogClient::ReportInfo(kTag, "OnNativePay", "Apple pay cancel");
        // The status is part of the message the listener gets, here "Apple pay cancel, 1".
        return PayFailed(PayFailReason::UserCancel, "Apple pay cancel, " + std::to_string(status), productId);
    }
    Log::WLogClient::ReportError(kTag, "OnNativePay", "Apple pay failed,jsonArgs is:" + redacted);
    PayFailed(PayFailReason::NativePayFailed, "Apple pay failed, " + std::to_string(status), productId);
}

// Driven by the caller's ticks. While current_ is set it only runs the retry countdown; otherwise
// it looks for queued transactions, including ones that no StartPay of this run began.
void ApplePayController::UpdateStore() {
    if (!initialized_ || !playerInitialized_) return;
    if (current_) {
        // A failed attempt sets waitCount_ to 5; the next ticks leave 4, 3, 2, 1 and 0, and the
        // fifth one starts the retry. VerifyPayOrder then moves ItemState to Verify, so later
        // ticks do not send the check again while it is out.
        if (waitCount_ > 0) --waitCount_;
        if (current_->ItemState == VerifyTransactionItemState::Countdown && waitCount_ == 0) {
            ++current_->TryCount;
            // The transaction id stays out of the report.
            Log::WLogClient::ReportInfo(kTag, "RetryVerifyPayOrder",
                                        "OrderId:" + current_->OrderId + ",TryCount:" +
                                            std::to_string(current_->TryCount) + ",PlatformOrderId:");
            VerifyPayOrder();
        }
        return;
    }
    if (ApplePayNativeInterface::CheckPendingTransactionsCount() != 0) ChooseNextVerifyTransactionItem();
}

// Fills current_ from the native queue and starts its first check. One transaction at a time is
// the rule that lets the attempt number, the timer and the awaiting flags be single members.
void ApplePayController::ChooseNextVerifyTransactionItem() {
    if (current_) {
        Log::WLogClient::ReportInfo(kTag, "ChooseNextVerifyTransactionItem",
                                    "curVerifyTransactionItem not be null");
        return;
    }
    // An empty queue is no error: the purchase stays in progress and UpdateStore looks again on
    // later ticks.
    if (ApplePayNativeInterface::CheckPendingTransactionsCount() == 0) return;
    const std::string text = ApplePayNativeInterface::DequeuePendingTransactionItem();
    if (text.empty()) {
        Log::WLogClient::ReportError(kTag, "ChooseNextVerifyTransactionItem", "Empty transactionJson");
        return;
    }
    rapidjson::Document transaction;
    transaction.Parse(text.data(), text.size());
    if (!transaction.IsObject()) {
        Log::WLogClient::ReportError(kTag, "ChooseNextVerifyTransactionItem",
                                     "Deserialize transactionObj failed");
        return;
    }
    VerifyTransactionItem item;
    item.OrderId = TextOf(transaction, "orderId");
    // Read once and kept in the item, so each retry sends the same receipt text.
    item.PurchaseReceipt = EventServiceCall::NativeCallWithReturn("Pay_getAppReceipt", "").value_or("");
    item.PurchaseState = static_cast<int32_t>(IntOf(transaction, "transactionState"));
    item.PurchaseTime = IntOf(transaction, "purchaseTime");
    item.PlatformOrderId = TextOf(transaction, "transactionId");
    item.StoreProductId = TextOf(transaction, "productId");
    current_ = std::move(item);
    VerifyPayOrder();
}

// Sends one check of current_ and starts its timeout; used for the first attempt and for each
// retry. The product is looked up by store id because the check needs its type and configured
// price.
void ApplePayController::VerifyPayOrder() {
    if (!current_) {
        Log::WLogClient::ReportFatal(kTag, "VerifyOrder", "curVerifyTransactionItem is null");
        return;
    }
    if (!service_) return;
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(current_->StoreProductId);
    if (!product) {
        // Nothing of the game's to grant: kept by the native side for a later retry.
        Log::WLogClient::ReportError(kTag, "VerifyOrder",
                                     "Invalid store product id " + current_->StoreProductId);
        ApplePayNativeInterface::RemovePendingTransactionItem(current_->PlatformOrderId, true);
        current_.reset();
        return;
    }
    current_->ItemState = VerifyTransactionItemState::Verify;
    if (verifyTimer_) {
        Log::WLogClient::ReportWarning(kTag, "VerifyOrder", "VerifyOrder in invalid state");
        StopVerifyTimer();
    }
    // The number ties the timer and the web reply to this attempt. If attempt 7 times out, the
    // failure raises attempt_ to 8 and the retry to 9, so a late reply carrying 7 is dropped.
    const uint64_t attempt = ++attempt_;
    awaitingCheck_ = true;
    awaitingFinish_ = false;
    // The lambda captures only the number and finds the controller through Instance().
    verifyTimer_ = service_->StartTimeoutTask(PayService::CreateTimeoutTask(VerifyPayOrderTimeout, [attempt] {
        ApplePayController& self = Instance();
        if (self.attempt_ != attempt) return;
        // This task has already fired, so its handle is dropped without a stop; otherwise the
        // retry would find a timer that seems to be running.
        self.verifyTimer_ = {};
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "OnVerifyPayOrder timeout");
        self.VerifyCurTransactionItemFailed();
    }));
    ReceiptCheck check = ReceiptCheck::Of(*service_->Builder());
    check.orderId = current_->OrderId;
    check.storeId = current_->StoreProductId;
    // The transaction id goes in as thirdReceipt, while the application receipt goes in as
    // receiptData.
    check.thirdReceipt = current_->PlatformOrderId;
    check.receiptData = current_->PurchaseReceipt;
    check.payType = product->Definition.Type;
    check.payPrice = product->Definition.Price;
    service_->HttpPost(service_->PayServerUrl() + "/" + WPay::VerifyOrderInterfece + "/" + check.plat,
                       check.ToJson(), [attempt](const engine::WebResponse& response) {
                           Instance().OnVerifyPayOrderComplete(attempt, response);
                       });
    // Neither the device, the receipt nor the transaction id goes into the report.
    Log::WLogClient::ReportInfo(
        kTag, "VerifyOrder",
        "Apple check payment json " +
            check.ToJson({WPayConstant::VerifyOrder_DeviceId, WPayConstant::VerifyOrder_ReceiptData,
                          WPayConstant::VerifyOrder_Token}));
}

// Sorts the server's answer into three outcomes: accepted, which goes on to the native finish;
// refused, which ends the transaction at once; and unreadable or failed, which counts as a failed
// attempt and may be retried.
void ApplePayController::OnVerifyPayOrderComplete(uint64_t attempt, const engine::WebResponse& response) {
    // An attempt the timer already ended takes no reply.
    if (attempt != attempt_ || !current_ || !awaitingCheck_) return;
    // Cleared first, so a second reply to the same attempt is ignored.
    awaitingCheck_ = false;
    StopVerifyTimer();
    if (response.result == engine::WebResult::ProtocolError) {
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "Request http error " + response.error);
        return VerifyCurTransactionItemFailed();
    }
    if (response.result != engine::WebResult::Success) {
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "Request network error " + response.error);
        return VerifyCurTransactionItemFailed();
    }
    rapidjson::Document reply;
    reply.Parse(response.body.data(), response.body.size());
    if (!reply.IsObject()) return VerifyCurTransactionItemFailed();
    const rapidjson::Value* codeValue = MemberOf(reply, WPayConstant::VerifyOrderRsp_Code);
    // A missing code, or one that is not an int, is read as 0.
    const int code = codeValue && codeValue->IsInt() ? codeValue->GetInt() : 0;
    if (code == WPayConstant::VerifyPayOrder_OK || code == WPayConstant::VerifyPayOrder_AlreadyFinish) {
        // A transaction may carry no order id; the server's is then used, because PaySuccess
        // passes it to the listener.
        if (current_->OrderId.empty())
            current_->OrderId = TextOf(reply, WPayConstant::VerifyOrderRsp_OrderId);
        Log::WLogClient::ReportInfo(kTag, "VerifyOder", "Verify success");
        // Set before the call, since FinishReply ignores replies while it is false. current_ stays
        // filled until that reply, as its ids are needed for PaySuccess.
        awaitingFinish_ = true;
        return FinishTransaction(current_->PlatformOrderId, false);
    }
    const std::string message =
        std::to_string(code) + ", " + TextOf(reply, WPayConstant::VerifyOrderRsp_ErrMsg);
    const std::string redacted = ReportRedactor::Redact(response.body);
    Log::WLogClient::ReportError(kTag, "VerifyOrder", "PayOrder was failed, errorMsg was:" + message);
    // Copied because the ids are still needed after current_ is emptied. Emptying it first means a
    // listener called from PayFailed sees no verification in progress.
    const VerifyTransactionItem item = *current_;
    current_.reset();
    if (code == WPayConstant::VerifyPayOrder_FailedAndFinish) {
        Log::WLogClient::ReportInfo(kTag, "VerifyOrder",
                                    "PayOrder is consuming, responseJson was:" + redacted);
        // The server counts this transaction as over, so it is finished without a callback and
        // removed without being kept for a retry. current_ is already empty, so FinishReply would
        // ignore a reply anyway.
        FinishTransaction(item.PlatformOrderId, true);
        ApplePayNativeInterface::RemovePendingTransactionItem(item.PlatformOrderId, false);
        return PayFailed(PayFailReason::InvalidOrderInfo, message, ProductIdOf(item.StoreProductId));
    }
    Log::WLogClient::ReportErrorWithCode(
        kTag, "VerifyOder", "206",
        "apple verify pay order error , PayOrder is not consume state, responseJson was:" + redacted);
    // Other codes skip the countdown: the transaction leaves the queue but is kept for a retry,
    // and ResumeStore sends the native call that retries such items.
    ApplePayNativeInterface::RemovePendingTransactionItem(item.PlatformOrderId, true);
    PayFailed(PayFailReason::VerifyOrderIdFailed, message, ProductIdOf(item.StoreProductId));
}

void ApplePayController::FinishReply(const std::string& json) {
    if (!current_ || !awaitingFinish_) return;  // no finish of this store is out
    awaitingFinish_ = false;
    int status = -1;
    std::string message;
    if (!json.empty()) EventNativeHelper::ParseConfig(json, status, message);
    // Only a finish the App Store confirmed completes the purchase; anything else is a failed attempt.
    if (status != AppleStatusCode::Success) {
        Log::WLogClient::ReportError(kTag, "OnNativeFinishTransaction", "Apple finish transaction failed");
        // A failed finish repeats the whole check after the countdown, not just the finish. The
        // server may then answer VerifyPayOrder_AlreadyFinish, which is accepted just like
        // VerifyPayOrder_OK.
        return VerifyCurTransactionItemFailed();
    }
    const VerifyTransactionItem item = *current_;
    current_.reset();
    const std::string productId = ProductIdOf(item.StoreProductId);
    Log::WLogClient::ReportInfo(kTag, "OnNativeFinishTransaction",
                                "finish success,json args is " + ReportRedactor::Redact(json) + ",orderId " +
                                    item.OrderId + ",productId " + productId);
    PaySuccess(item.OrderId, productId);
}

void ApplePayController::VerifyCurTransactionItemFailed() {
    // Raising the number makes any reply or timer of the ended attempt stale before a retry is
    // planned.
    ++attempt_;
    awaitingCheck_ = false;
    awaitingFinish_ = false;
    if (!current_) {
        Log::WLogClient::ReportError(kTag, "VerifyCurTransactionItemFailed",
                                     "curVerifyTransactionItem is null");
        return;
    }
    // TryCount counts retries, not checks. The first check fails at 0 and retries run at 1, 2 and
    // 3; a failure at 3 gives up, so a transaction gets at most four checks. Failed finishes use
    // up the same budget.
    if (current_->TryCount < MaxFailTryCount) {
        current_->ItemState = VerifyTransactionItemState::Countdown;
        waitCount_ = VerifyTransactionFailWaitCount;
        return;
    }
    const VerifyTransactionItem item = *current_;
    current_.reset();
    ApplePayNativeInterface::RemovePendingTransactionItem(item.PlatformOrderId, true);
    Log::WLogClient::ReportWarning(
        kTag, "VerifyCurTransactionItemFailed",
        "reach max try count;StoreProductId : " + item.StoreProductId + " OrderId:" + item.OrderId);
    if (item.StoreProductId.empty()) {
        Log::WLogClient::ReportError(kTag, "PayFailed", "storeProductId is null");
        return;
    }
    PayFailed(PayFailReason::VerifyOrderIdFailed, "Verify order failed.", ProductIdOf(item.StoreProductId));
}

// May be called with no timer running. The handle is cleared in each case, so VerifyPayOrder does
// not take an old one for a running check.
void ApplePayController::StopVerifyTimer() {
    if (service_ && verifyTimer_) service_->StopTimeoutTask(verifyTimer_);
    verifyTimer_ = {};
}

void ApplePayController::PayFailed(PayFailReason reason, const std::string& message,
                                   const std::string& failedProductId) {
    const std::string productId = failedProductId;  // may be curPayProductId_ itself
    // The listener hears of a failure only for the purchase in progress. A queued transaction of
    // another product can fail without ending that purchase, though the indicator is hidden either
    // way.
    if (productId == curPayProductId_) {
        Log::WLogClient::ReportWarning(kTag, "PayFailed",
                                       std::string("reason->") + ReasonName(reason) + ",errorMsg->" +
                                           message + ",productId->" + productId);
        // Cleared before the listener is called, so the listener may start a new purchase from
        // inside OnPurchaseFailed.
        curPayProductId_.clear();
        if (service_ && service_->Listener())
            service_->Listener()->OnPurchaseFailed(reason, message, productId);
    }
    EventServiceCall::NativeCallFuncWithCallback("Pay_hideHud", "");
}

// Unlike PayFailed, tells the listener whatever product is in progress, because a verified
// transaction from the queue has to be granted too. curPayProductId_ is cleared only after
// ProcessPurchase, so StartPay called from inside it for a purchase in progress is refused.
void ApplePayController::PaySuccess(const std::string& orderId, const std::string& productId) {
    if (service_ && service_->Listener())
        service_->Listener()->ProcessPurchase(PayEventArgs{orderId, productId});
    if (productId == curPayProductId_) curPayProductId_.clear();
    EventServiceCall::NativeCallFuncWithCallback("Pay_hideHud", "");
}

// Maps the App Store's id to the game's own. An unknown id gives an empty string, which
// OnNativePay replaces with the product in progress.
std::string ApplePayController::ProductIdOf(const std::string& storeProductId) const {
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(storeProductId);
    return product ? product->Definition.ProductId : "";
}

}  // namespace QV::NativeCore
