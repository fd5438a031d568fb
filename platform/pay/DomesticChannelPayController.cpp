/*
 * Takes one purchase at a time through the native SDK in two round trips. StartPay validates the
 * request and marks the store busy, StartPayNative keeps the purchase in fields and asks for the
 * spending check, and a reply with status 0 makes WsdkNativePay send the payment from those
 * fields. OnNativePay turns the final reply into PaySuccess or PayFailed, which release the store
 * when the ids match and tell the listener. The busy mark is curPayProductId_, a store id rather
 * than the game's id. Initialize and then InitializePlayer must run before StartPay accepts a
 * purchase.
 */
#include "platform/pay/DomesticChannelPayController.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <utility>

#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/PayConfig.h"
#include "platform/pay/PayService.h"
#include "platform/pay/StoreReplies.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kTag = Log::WLogClient::TagPay;
constexpr const char* kBeforeCheck = "Pay_beforeCheck";
constexpr const char* kPay = "Pay_pay";
// Status 0 means success in both replies. OnBeforeCheck compares only with kStatusFailed and 0, so
// a 1 there is just another nonzero code; kStatusCancel matters to OnNativePay alone.
constexpr int kStatusFailed = -1;
constexpr int kStatusCancel = 1;

std::string Ids(const std::string& orderId, const std::string& productId) {
    return detail::PurchaseIds(orderId, productId);
}

}  // namespace

DomesticChannelPayController& DomesticChannelPayController::Instance() {
    // Allocated once and never deleted, so the pointers from Shared() stay valid even while other
    // statics are destroyed at exit.
    static DomesticChannelPayController* const instance = new DomesticChannelPayController();
    return *instance;
}

std::shared_ptr<DomesticChannelPayController> DomesticChannelPayController::Shared() {
    // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing:
    // use_count() is 0 and dropping the last copy deletes nothing. A weak_ptr made from it is
    // expired at once.
    return std::shared_ptr<DomesticChannelPayController>(std::shared_ptr<void>(), &Instance());
}

void DomesticChannelPayController::Initialize(PayService& service) {
    initialized_ = false;
    playerInitialized_ = false;
    curPayProductId_.clear();
    payService_ = &service;
    // A fresh collection lets Initialize run again with other products; AddProduct ignores ids it
    // already holds, so old entries would otherwise win.
    products_ = ProductCollection();
    for (const auto& product : service.Builder()->Products()) products_.AddProduct(product);
    // Set before the listener call, so IsInitialize() is already true inside OnInitialized.
    // StartPay still refuses until InitializePlayer, because the player flag was dropped above.
    initialized_ = true;
    if (const auto& listener = service.Listener()) listener->OnInitialized(Shared(), Shared());
}

// Only the two flags fall. The products, the service pointer and a purchase in progress stay, so
// StartPay refuses while a late native reply can still reach the listener.
void DomesticChannelPayController::Dispose() {
    initialized_ = false;
    playerInitialized_ = false;
}

void DomesticChannelPayController::ResumeStore() {
    if (initialized_ && playerInitialized_) curPayProductId_.clear();
}

void DomesticChannelPayController::OpenStore() {
    throw std::logic_error("The method or operation is not implemented.");
}

void DomesticChannelPayController::StartPay(const std::string& orderId, const std::string& productId) {
    const std::shared_ptr<IPayListener> listener = payService_ ? payService_->Listener() : nullptr;
    // Serves refusals made before this purchase takes the store. It leaves curPayProductId_ alone,
    // so refusing a second purchase does not release the first.
    auto fail = [&](PayFailReason reason, const char* text) {
        if (listener) listener->OnPurchaseFailed(reason, text, productId);
    };
    // The lookup comes before the flag tests, so before the first Initialize, when products_ is
    // empty, an id is reported as InvalidProductId. The initialization failures below concern
    // known products, for example after Dispose.
    const std::shared_ptr<Product> product = products_.GetProduct(productId);
    if (!product) {
        Log::WLogClient::ReportError(kTag, "StartPay", "targetProduct is null," + Ids(orderId, productId));
        return fail(PayFailReason::InvalidProductId, "Invalid product Id");
    }
    if (!initialized_) {
        Log::WLogClient::ReportWarning(kTag, "StartPay",
                                       "Invalid initialize status. " + Ids(orderId, productId));
        return fail(PayFailReason::InitializeFailed, "Invalid initialize failed");
    }
    if (!playerInitialized_) {
        Log::WLogClient::ReportWarning(kTag, "StartPay", "Invalid player status. " + Ids(orderId, productId));
        return fail(PayFailReason::InitializeFailed, "Invalid player failed");
    }
    if (!curPayProductId_.empty()) {
        Log::WLogClient::ReportWarning(kTag, "StartPay", "Other product paying. " + Ids(orderId, productId));
        return fail(PayFailReason::OtherProductPaying, "Other product paying");
    }
    // Past the initialized_ test payService_ is set, since Initialize stores it before raising the
    // flag.
    PayService::PurchaseArguments arguments;
    if (!PayService::PreparePurchase(*payService_->Builder(), *product, arguments))
        return PayFailed(PayFailReason::InvalidProductId, PayService::kInvalidGroupText, productId);
    // Marked busy before the native call, so a reply that arrives during the call already finds
    // its id. PayFailed and PaySuccess compare this store id with the one they are given.
    curPayProductId_ = product->Definition.StoreSpecificId;
    StartPayNative(product->Definition.StoreSpecificId, product->Definition.Type, arguments.price, orderId,
                   arguments.platformInfo);
}

void DomesticChannelPayController::StartPayNative(const std::string& storeProductId, ProductType productType,
                                                  int32_t price, const std::string& orderId,
                                                  const std::string& platformInfo) {
    // Kept because WsdkNativePay runs only after the check's reply and rebuilds the payment from
    // these fields. The next purchase overwrites them.
    storeProductId_ = storeProductId;
    productType_ = productType;
    price_ = price;
    orderId_ = orderId;
    platformInfo_ = platformInfo;
    // Used only in the NativePay log line, which thus carries a hash instead of the plain account
    // id.
    accountIdMd5_ = QVFramework::QVUtility::MD5Hash(std::to_string(payService_->Builder()->AccountId));
    // The price travels as JSON text, not as a number: 600 fen gives {"price":"600"}.
    EventServiceCall::NativeCallFuncWithCallback(kBeforeCheck,
                                                 R"({"price":")" + std::to_string(price) + R"("})");
}

void DomesticChannelPayController::PayBeforeCheckRsp(const std::string& json) {
    Instance().OnBeforeCheck(json);
}

void DomesticChannelPayController::OnBeforeCheck(const std::string& json) {
    const std::shared_ptr<IPayAntiAddictionListener> check =
        payService_ ? payService_->AntiAddictionListener() : nullptr;
    // An empty or unparsable reply goes to the spending-check listener only. curPayProductId_
    // stays set, so StartPay answers "Other product paying" until ResumeStore or Initialize clears
    // it.
    if (json.empty()) {
        Log::WLogClient::ReportError(kTag, "PayBeforeCheckRsp", "PayBeforeCheck failed,jsonArgs is null");
        if (check) check->OnPayBeforeCheckFailed("Native json is null");
        return;
    }
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    if (!data) {
        Log::WLogClient::ReportError(kTag, "PayBeforeCheckRsp", "PayBeforeCheck failed,jsonArgs is null");
        if (check) check->OnPayBeforeCheckFailed("Native json is null");
        return;
    }
    if (status == kStatusFailed) {
        Log::WLogClient::ReportWarning(kTag, "PayBeforeCheckRsp",
                                       "PayBeforeCheck CODE_FAILED,Msg->" + message);
        // storeProductId_ is what StartPay put in curPayProductId_, so this releases the store.
        // The purchase listener gets the store id here, whereas refusals in StartPay carry the
        // game's id.
        PayFailed(PayFailReason::UserCancel, "PayBeforeCheck failed", storeProductId_);
        if (check) check->OnPayBeforeCheckFailed(message);
        return;
    }
    if (status != 0) return;  // the purchase stays in progress until resume
    if (check) check->OnPayBeforeCheckSuccess("checkInfo->" + *data + ",Msg->" + message);
    WsdkNativePay();
}

void DomesticChannelPayController::WsdkNativePay() {
    Config::PayInfo info;
    info.store_product_id = storeProductId_;
    info.product_type = static_cast<int32_t>(productType_);
    info.price = std::to_string(price_);
    info.order_id = orderId_;
    info.platform_info = platformInfo_;
    info.notify_url = PlatformSettings::Current().payNotifyUrl;
    // A product without metadata is still paid for; its name and description just keep PayInfo's
    // defaults.
    if (const std::shared_ptr<Product> product = products_.GetProductByStoreId(storeProductId_);
        product && product->Metadata) {
        info.product_desc = product->Metadata->LocalizedDescription;
        info.product_name = product->Metadata->LocalizedTitle;
    }
    Log::WLogClient::ReportInfo(kTag, "NativePay",
                                "storeProductId:" + storeProductId_ + ",orderId:" + orderId_ +
                                    ",productType:" + std::to_string(info.product_type) +
                                    ",accountId:" + accountIdMd5_ + ",price:" + info.price + ",platformInfo" +
                                    platformInfo_ + ",payload");
    EventServiceCall::NativeCallFuncWithCallback(kPay, QVFramework::QVUtility::Json::ToJson(info));
}

// Judges the ids before the status, so even a reply with status 0 fails when its productId or
// orderId is empty. The ids come from the reply, not from the kept purchase fields.
void DomesticChannelPayController::OnNativePay(const std::string& json) {
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    rapidjson::Document reply;
    if (data) reply.Parse(data->data(), data->size());
    const std::string productId = detail::TextOf(reply, "productId");
    const std::string orderId = detail::TextOf(reply, "orderId");
    const std::string redacted = ReportRedactor::Redact(json);
    if (productId.empty()) {
        Log::WLogClient::ReportError(kTag, "OnNativePay",
                                     "Domestic invalidProductId,jsonArgs is->" + redacted);
        // An empty id cannot equal the id of a purchase in progress, so PayFailed reports the
        // failure without releasing the store.
        return PayFailed(PayFailReason::InvalidProductId, "Not have productId", productId);
    }
    if (orderId.empty()) {
        Log::WLogClient::ReportError(kTag, "OnNativePay",
                                     "Domestic invalidProductId,jsonArgs is->" + redacted);
        return PayFailed(PayFailReason::InvalidOrderInfo, "Not have orderId", productId);
    }
    const std::string codes = "statusCode->" + std::to_string(status) + ",errormes->" + message;
    if (status == 0) {
        Log::WLogClient::ReportInfo(
            kTag, "OnNativePay", "Domestic pay success;jsonArgs is->" + redacted + ",errormes->" + message);
        return PaySuccess(orderId, productId);
    }
    // A cancel is logged as information and reported as UserCancel. Status -1 and unknown codes
    // are logged as errors with different texts but reach the listener alike, as NativePayFailed.
    if (status == kStatusCancel) {
        Log::WLogClient::ReportInfo(kTag, "OnNativePay", "Domestic nativepay failed CODE_CANCEL," + codes);
        return PayFailed(PayFailReason::UserCancel, message, productId);
    }
    if (status == kStatusFailed) {
        Log::WLogClient::ReportError(kTag, "OnNativePay", "Domestic nativepay failed CODE_FAILED," + codes);
    } else {
        Log::WLogClient::ReportError(kTag, "OnNativePay",
                                     "Domestic nativepay failed with unhandled code," + codes);
    }
    PayFailed(PayFailReason::NativePayFailed, message, productId);
}

void DomesticChannelPayController::PayFailed(PayFailReason reason, const std::string& message,
                                             const std::string& productId) {
    // Releases the store only for the purchase in progress; a failure for another product is
    // reported but leaves it busy. Callers must not pass curPayProductId_ itself: productId is a
    // reference, so the clear would empty it before the listener reads it.
    if (productId == curPayProductId_) curPayProductId_.clear();
    if (payService_ && payService_->Listener())
        payService_->Listener()->OnPurchaseFailed(reason, message, productId);
}

void DomesticChannelPayController::PaySuccess(const std::string& orderId, const std::string& productId) {
    // Cleared before ProcessPurchase, so a listener may start the next purchase from inside that
    // call.
    if (productId == curPayProductId_) curPayProductId_.clear();
    if (payService_ && payService_->Listener())
        payService_->Listener()->ProcessPurchase(PayEventArgs{orderId, productId});
}

}  // namespace QV::NativeCore
