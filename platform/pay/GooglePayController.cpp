/*
 * Carries a Google Play purchase from start to finish over asynchronous bridge calls: requests
 * leave as named events with JSON text, and replies enter through OnNativePay and the static
 * OnNative handlers. A purchase reported by the payment reply or by the pending query goes into
 * transactions_, which knows it by token, and into queue_, where it waits for its check.
 * UpdateStore moves the front of the queue into current_, and a server check followed by a consume
 * settles it. attempt_ numbers the attempts so that late timers and check replies can be told
 * apart. StartPay needs the product details reply and InitializePlayer first; it sets
 * curPayProductId_, which blocks a second payment until ConsumeReply or PayFailed clears it.
 */
#include "platform/pay/GooglePayController.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/PayService.h"
#include "platform/pay/ReceiptCheck.h"
#include "platform/pay/StoreReplies.h"
#include "platform/pay/WPayConstant.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kTag = Log::WLogClient::TagPay;
constexpr const char* kQueryProductDetails = "Pay_queryProductDetails";
constexpr const char* kQueryPending = "Pay_queryUncompleteTransaction";
constexpr const char* kConsume = "Pay_consumeProduct";
constexpr const char* kPay = "Pay_pay";
// Used for a failed product details reply and for a failed pending query alike, so in a report
// only the event name beside this text tells the two apart.
constexpr const char* kInitFailed = "Google pay init is failed with NativeInitError,jsonArgs is ";

using detail::MemberOf;
using detail::TextOf;

std::string Ids(const std::string& orderId, const std::string& productId) {
    return detail::PurchaseIds(orderId, productId);
}

// One purchase record of a reply; none when the text is no such record or names no purchase.
std::optional<GPTransactionItem> ReadPurchase(const std::string& text,
                                              Config::PayNativeByData* data = nullptr) {
    if (text.empty()) return std::nullopt;
    Config::PayNativeByData record;
    // A record that cannot be converted counts as no purchase. Letting the exception out would end
    // the loop in PendingTransactionReply and lose the good records after the bad one.
    try {
        record = QVFramework::QVUtility::Json::ToObject<Config::PayNativeByData>(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The token is the key for lookup, removal and consume, so a record without one could not be
    // followed any further.
    if (record.purchaseToken.empty()) return std::nullopt;
    // The caller's record is written only once the purchase is accepted; on a nullopt result it
    // keeps what it held.
    if (data) *data = record;
    return GPTransactionItem::From(record);
}

}  // namespace

GPTransactionItem GPTransactionItem::From(const Config::PayNativeByData& data) {
    GPTransactionItem item;
    item.OrderId = data.obfuscatedProfileId;
    item.PlatformOrderId = data.orderId;
    item.StoreProductId = data.productId;
    item.PurchaseTime = data.purchaseTime;
    item.PurchaseToken = data.purchaseToken;
    item.Acknowledged = data.acknowledged;
    item.PurchaseState = static_cast<int32_t>(data.purchaseState);
    return item;
}

std::string GPTransactionItem::ToReportJson() const {
    Config::PayNativeByData data;
    data.orderId = PlatformOrderId;
    data.productId = StoreProductId;
    data.purchaseTime = PurchaseTime;
    data.acknowledged = Acknowledged;
    data.purchaseState = PurchaseState;
    data.obfuscatedProfileId = OrderId;
    return ReportRedactor::Redact(QVFramework::QVUtility::Json::ToJson(data));
}

void GPTransactionCollection::Add(GPTransactionItem item) {
    if (Contains(item)) return;
    items_.push_back(std::move(item));
}

// An unknown token leaves the list as it is, so callers need not look first.
void GPTransactionCollection::Remove(const std::string& token) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const GPTransactionItem& item) { return item.PurchaseToken == token; }),
                 items_.end());
}

// A linear search by token. The pointer leads into the vector, so it holds only until the next Add
// or Remove; copy the item if it is needed after that.
const GPTransactionItem* GPTransactionCollection::TryGetValue(const std::string& token) const {
    for (const GPTransactionItem& item : items_)
        if (item.PurchaseToken == token) return &item;
    return nullptr;
}

GPTransactionItem* GPTransactionCollection::TryGetValue(const std::string& token) {
    for (GPTransactionItem& item : items_)
        if (item.PurchaseToken == token) return &item;
    return nullptr;
}

GooglePayController& GooglePayController::Instance() {
    // Created on first use and never deleted, so no destructor runs at process exit and replies
    // that go through Instance() always find an object.
    static GooglePayController* const instance = new GooglePayController();
    return *instance;
}

std::shared_ptr<GooglePayController> GooglePayController::Shared() {
    // The aliasing constructor with an empty owner: the pointer leads to the instance but counts
    // no references and deletes nothing. A weak_ptr made from it counts as expired at once.
    return std::shared_ptr<GooglePayController>(std::shared_ptr<void>(), &Instance());
}

// Both flags fall, so payments are refused until a new product details reply and a new
// InitializePlayer have come. The product list is rebuilt from the builder, while queued and known
// purchases stay. The service is held as a raw pointer and must outlive its use here.
void GooglePayController::Initialize(PayService& service) {
    initialized_ = false;
    playerInitialized_ = false;
    service_ = &service;
    products_ = ProductCollection();
    for (const auto& product : service.Builder()->Products()) products_.AddProduct(product);
}

void GooglePayController::Dispose() {
    initialized_ = false;
    playerInitialized_ = false;
}

void GooglePayController::Reset() {
    // The timer has to stop first, because the assignment below wipes both service_ and
    // verifyTimer_, which are needed to stop it. The object keeps its address, so pointers handed
    // out by Shared() stay valid.
    StopVerifyTimer();
    *this = GooglePayController();
}

void GooglePayController::InitializePlayer() {
    playerInitialized_ = true;
    QueryPendingTransaction();
}

void GooglePayController::ResumeStore() {
    // Before both flags are set a resume asks nothing; InitializePlayer sends the first pending
    // query itself.
    if (initialized_ && playerInitialized_) QueryPendingTransaction();
}

void GooglePayController::OpenStore() {
    throw std::logic_error("The method or operation is not implemented.");
}

void GooglePayController::QueryProductDetails() {
    Config::PayQueryProductDetailsByData request;
    for (const auto& product : products_.All())
        request.products.push_back(product->Definition.StoreSpecificId);
    Log::WLogClient::ReportInfo(kTag, "NativeQueryProductDetails", "Query success");
    NativeQueryProductDetails(QVFramework::QVUtility::Json::ToJson(request));
}

void GooglePayController::QueryPendingTransaction() {
    Log::WLogClient::ReportInfo(kTag, "NativeQueryPendingTransaction", "jsonArgs:");
    NativeQueryPendingTransaction("");
}

void GooglePayController::NativeQueryProductDetails(const std::string& json) {
    EventServiceCall::NativeCallFuncWithCallback(kQueryProductDetails, json);
}

void GooglePayController::NativeQueryPendingTransaction(const std::string& json) {
    EventServiceCall::NativeCallFuncWithCallback(kQueryPending, json);
}

void GooglePayController::NativeConsumeProduct(const std::string& json) {
    EventServiceCall::NativeCallFuncWithCallback(kConsume, json);
}

void GooglePayController::OnNativeQueryProductDetails(const std::string& json) {
    Instance().ProductDetailsReply(json);
}

void GooglePayController::OnNativeQueryPendingTransaction(const std::string& json) {
    Instance().PendingTransactionReply(json);
}

void GooglePayController::OnNativeConsumeProduct(const std::string& json) {
    Instance().ConsumeReply(json);
}

// Fills the configured products with the store's texts and prices, then marks the store
// initialised. Each way of failing tells the listener NativeInitError and leaves initialized_ as
// it was.
void GooglePayController::ProductDetailsReply(const std::string& json) {
    const std::shared_ptr<IPayListener> listener = service_ ? service_->Listener() : nullptr;
    auto failed = [&](bool error) {
        const std::string text = kInitFailed + ReportRedactor::Redact(json);
        if (error)
            Log::WLogClient::ReportError(kTag, "OnNativeQueryProductDetails", text);
        else
            Log::WLogClient::ReportWarning(kTag, "OnNativeQueryProductDetails", text);
        if (listener) listener->OnInitializeFailed(InitializationFailReason::NativeInitError);
    };
    if (json.empty()) return failed(true);
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    // A success without its product list cannot initialise the store.
    if (!data || status != 0 || data->empty()) return failed(false);
    Config::PayQueryProductDetailsByData details;
    try {
        details = QVFramework::QVUtility::Json::ToObject<Config::PayQueryProductDetailsByData>(*data);
    } catch (const std::exception&) {
        return failed(false);
    }
    // Each entry is a JSON text of its own inside the list. One that is malformed or names a
    // product that is not configured is passed over, and the store still becomes initialised with
    // the rest.
    for (const std::string& text : details.products) {
        rapidjson::Document product;
        product.Parse(text.data(), text.size());
        if (!product.IsObject()) continue;
        const std::shared_ptr<Product> configured =
            products_.GetProductByStoreId(TextOf(product, "productId"));
        if (!configured) continue;
        auto metadata = std::make_shared<ProductMetadata>();
        metadata->LocalizedTitle = TextOf(product, "title");
        metadata->LocalizedDescription = TextOf(product, "description");
        metadata->LocalizedPriceString = TextOf(product, "price");
        const rapidjson::Value* micros = MemberOf(product, "price_amount_micros");
        // The micros number is passed on undivided, so a price of 0.99 arrives as 990000. A field
        // that is missing or no 64-bit integer gives 0.
        metadata->LocalizedPrice = engine::Decimal(micros && micros->IsInt64() ? micros->GetInt64() : 0, 0);
        metadata->ISOCurrencyCode = TextOf(product, "price_currency_code");
        configured->Metadata = std::move(metadata);
    }
    // Set before the callback, so a listener that asks IsInitialize from within OnInitialized
    // already gets true.
    initialized_ = true;
    if (listener) listener->OnInitialized(Shared(), Shared());
}

// Runs its checks in a fixed order, and the first that fails decides the reason the listener gets:
// unknown product, store not initialised, player not initialised, another payment running,
// purchase arguments refused. Only after the last one is the payment marked as running.
void GooglePayController::StartPay(const std::string& orderId, const std::string& productId) {
    const std::shared_ptr<IPayListener> listener = service_ ? service_->Listener() : nullptr;
    // Unlike PayFailed, this leaves curPayProductId_ alone: a refused second payment must not
    // release the one still in progress.
    auto fail = [&](PayFailReason reason, const char* text) {
        if (listener) listener->OnPurchaseFailed(reason, text, productId);
    };
    const std::shared_ptr<Product> product = products_.GetProduct(productId);
    if (!product) {
        Log::WLogClient::ReportError(kTag, "StartPay", "targetProduct is null," + Ids(orderId, productId));
        return fail(PayFailReason::InvalidProductId, "Invalid product Id");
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
    if (!curPayProductId_.empty()) {
        Log::WLogClient::ReportWarning(kTag, "StartPay", "Other product paying. " + Ids(orderId, productId));
        return fail(PayFailReason::OtherProductPaying, "Other product paying");
    }
    PayService::PurchaseArguments arguments;
    if (!PayService::PreparePurchase(*service_->Builder(), *product, arguments))
        return fail(PayFailReason::InvalidProductId, PayService::kInvalidGroupText);
    // Set after the last check, so that a refusal leaves nothing blocked, and before the native
    // call, so that a reply finds the product it belongs to.
    curPayProductId_ = productId;
    StartPayNative(product->Definition.StoreSpecificId, product->Definition.Type, arguments.price, orderId,
                   arguments.platformInfo);
}

void GooglePayController::StartPayNative(const std::string& storeProductId, ProductType productType,
                                         int32_t /*price*/, const std::string& orderId,
                                         const std::string& platformInfo) {
    Config::PayInfo info;
    info.store_product_id = storeProductId;
    info.product_type = static_cast<int32_t>(productType);
    info.price = "0";
    info.order_id = orderId;
    info.platform_info = platformInfo;
    info.notify_url = PlatformSettings::Current().payNotifyUrl;
    info.product_desc = "desc";
    info.product_name = "name";
    // The account id enters the report as an MD5 hash, not in the clear. Without a service the
    // hash is that of "0".
    const std::string accountMd5 =
        QVFramework::QVUtility::MD5Hash(std::to_string(service_ ? service_->Builder()->AccountId : 0));
    Log::WLogClient::ReportInfo(kTag, "NativePay",
                                "storeProductId:" + storeProductId + ",orderId:" + orderId + ",productType:" +
                                    std::to_string(info.product_type) + ",accountId:" + accountMd5 +
                                    ",price:0,platformInfo" + platformInfo + ",payload");
    EventServiceCall::NativeCallFuncWithCallback(kPay, QVFramework::QVUtility::Json::ToJson(info));
}

// Ends the payment at once on a cancel, a failure or a subscription change. A success is not
// reported to the listener here: the purchase is queued, and curPayProductId_ stays set until the
// check and the consume have settled it.
void GooglePayController::OnNativePay(const std::string& json) {
    if (json.empty()) {
        Log::WLogClient::ReportError(kTag, "OnNativePay", "Native pay args is null.");
        return PayFailed(PayFailReason::NativePayFailed, "Native pay args is null.", curPayProductId_);
    }
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    const std::string redacted = ReportRedactor::Redact(json);
    if (status == WPayConstant::Google_Cancel) {
        Log::WLogClient::ReportInfo(kTag, "OnNativePay", "Google pay canceled");
        return PayFailed(PayFailReason::UserCancel, "Google pay cancel, " + std::to_string(status),
                         curPayProductId_);
    }
    Config::PayNativeByData record;
    // The record is read only when the status is the success code and the reply carries data; in
    // the other cases item stays empty and the payment ends as failed below.
    const std::optional<GPTransactionItem> item =
        status == WPayConstant::Google_Success && data ? ReadPurchase(*data, &record) : std::nullopt;
    // A success that names no purchase is a failed payment too: nothing could be verified.
    if (!item) {
        Log::WLogClient::ReportError(kTag, "OnNativePay", "Google pay failed is->" + redacted);
        return PayFailed(PayFailReason::NativePayFailed, "Google pay failed, " + std::to_string(status),
                         curPayProductId_);
    }
    // A subscription change ends here under its own reason: the purchase is not queued, so neither
    // a check nor a consume follows for it.
    if (record.subsChange == Config::PayNativeByData::SubsChanged) {
        Log::WLogClient::ReportInfo(kTag, "OnNativePay",
                                    "Google pay subs changed success;jsonArgs is->" + redacted);
        return PayFailed(PayFailReason::SubsChanged, "Google pay subs changed success", curPayProductId_);
    }
    Log::WLogClient::ReportInfo(kTag, "OnNativePay", "Google pay success;jsonArgs is->" + redacted);
    AddVerifyTransactionItem(*item);
}

void GooglePayController::PendingTransactionReply(const std::string& json) {
    if (json.empty()) {
        Log::WLogClient::ReportError(kTag, "OnNativeQueryPendingTransaction", "JsonArgs is null");
        return;
    }
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    if (!data || status != 0) {
        // A failed query says nothing of the store's products: an initialised store stays so.
        Log::WLogClient::ReportError(kTag, "OnNativeQueryPendingTransaction",
                                     kInitFailed + ReportRedactor::Redact(json));
        if (!initialized_ && service_ && service_->Listener())
            service_->Listener()->OnInitializeFailed(InitializationFailReason::NativeInitError);
        return;
    }
    rapidjson::Document reply;
    reply.Parse(data->data(), data->size());
    const rapidjson::Value* lists = MemberOf(reply, "unCompleteArray");
    // The two lists are read independently: if "inapp" is missing, that is logged and "subs" is
    // still read.
    for (const char* kind : {"inapp", "subs"}) {
        const rapidjson::Value* items = lists ? MemberOf(*lists, kind) : nullptr;
        if (!items || !items->IsArray()) {
            Log::WLogClient::ReportError(kTag, "ParsePendingTransactionItemArrayJson", "itemArray is null");
            continue;
        }
        for (const auto& element : items->GetArray()) {
            // An element that is no string becomes an empty text, which ReadPurchase turns down,
            // so it is logged and skipped like any other unreadable record.
            const std::string text = element.IsString() ? element.GetString() : "";
            std::optional<GPTransactionItem> item = ReadPurchase(text);
            if (!item) {
                Log::WLogClient::ReportError(kTag, "ParsePendingTransactionItemArrayJson",
                                             "itemJson is null");
                continue;
            }
            AddVerifyTransactionItem(std::move(*item));
        }
    }
}

// The pending query can bring the same purchase on every resume, and the token test keeps it from
// being queued twice. Once its token has left transactions_, through a consume, a refusal or the
// last failed attempt, a later query may queue it again with its count back at 0.
void GooglePayController::AddVerifyTransactionItem(GPTransactionItem item) {
    if (transactions_.Contains(item)) return;
    Log::WLogClient::ReportInfo(kTag, "AddVerifyTransactionItem",
                                "google add transaction item to verify;OrderId:" + item.OrderId +
                                    ",StoreProductId:" + item.StoreProductId);
    // Copied here first and moved into the queue second; the other way round, transactions_ would
    // receive a moved-from item.
    transactions_.Add(item);
    queue_.push_back(VerifyTransactionItem{std::move(item), 0});
}

// Starts at most one attempt per call, and none while current_ is set. The rest counts down only
// in calls that find a queued purchase and no running one: with waitCount_ at 5, five calls bring
// it to 0 and the sixth starts the attempt.
void GooglePayController::UpdateStore() {
    if (current_ || queue_.empty()) return;
    if (waitCount_ > 0) {
        --waitCount_;
        return;
    }
    while (!queue_.empty() && queue_.front().TryCount >= MaxFailTryCount) queue_.pop_front();
    if (queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    // Counted at the start of the attempt, so an attempt that ends by timeout uses up a try just
    // like one that ends with a bad reply.
    ++current_->TryCount;
    VerifyPayOrder();
}

void GooglePayController::VerifyPayOrder() {
    if (!current_ || !service_) return;
    // A reference into current_, so anything needed from it must be read before current_ is reset,
    // as in the branch for an unknown product below.
    const GPTransactionItem& item = current_->Item;
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(item.StoreProductId);
    if (!product) {
        // Nothing of the game's to grant: given up unconsumed, so the store keeps it for a later look.
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "Invalid store product id " + item.StoreProductId);
        transactions_.Remove(item.PurchaseToken);
        current_.reset();
        return;
    }
    if (verifyTimer_) {
        Log::WLogClient::ReportWarning(kTag, "VerifyOrder", "VerifyOrder in invalid state");
        StopVerifyTimer();
    }
    // The timer and the web reply each capture this number by value. Once the attempt ends in
    // failure or a consume succeeds, attempt_ has moved on and the captured number no longer
    // matches.
    const uint64_t attempt = ++attempt_;
    awaitingCheck_ = true;
    verifyTimer_ = service_->StartTimeoutTask(PayService::CreateTimeoutTask(VerifyPayOrderTimeout, [attempt] {
        GooglePayController& self = Instance();
        if (self.attempt_ != attempt) return;
        // The timer has just fired, so its handle is only dropped; nothing is left to stop.
        self.verifyTimer_ = {};
        self.VerifyCurTransactionItemFailed();
    }));
    ReceiptCheck check = ReceiptCheck::Of(*service_->Builder());
    check.orderId = item.OrderId;
    // The purchase's own product names the currency, whichever product is being paid now.
    check.currency = GetPriceCurrencyCode(product->Definition.ProductId);
    check.storeId = item.StoreProductId;
    check.uidAsText = true;
    check.thirdReceipt = item.PurchaseToken;
    check.payType = product->Definition.Type;
    // This is the price from the product's definition, not the localised price the store sent.
    check.payPrice = product->Definition.Price;
    service_->HttpPost(service_->PayServerUrl() + "/" + WPay::VerifyOrderInterfece + "/" + check.plat,
                       check.ToJson(), [attempt](const engine::WebResponse& response) {
                           Instance().OnVerifyPayOrderComplete(attempt, response);
                       });
    Log::WLogClient::ReportInfo(
        kTag, "VerifyOrder", "Google check payment json " + check.ToJson({WPayConstant::VerifyOrder_Token}));
}

// Sorts the server's answer three ways. A transport error, a body that is no JSON object or a
// token not in transactions_ fails the attempt, which may be tried again. A refusing code gives
// the purchase up at once. An accepting code leads on to the consume.
void GooglePayController::OnVerifyPayOrderComplete(uint64_t attempt, const engine::WebResponse& response) {
    // An attempt the timer already ended, or one whose consume is out, takes no further reply.
    if (attempt != attempt_ || !current_ || !awaitingCheck_) return;
    awaitingCheck_ = false;
    if (response.result != engine::WebResult::Success) {
        StopVerifyTimer();
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "request HttpError->" + response.error);
        return VerifyCurTransactionItemFailed();
    }
    rapidjson::Document reply;
    reply.Parse(response.body.data(), response.body.size());
    if (!reply.IsObject()) {
        StopVerifyTimer();
        return VerifyCurTransactionItemFailed();
    }
    const rapidjson::Value* codeValue = MemberOf(reply, WPayConstant::VerifyOrderRsp_Code);
    const int code = codeValue && codeValue->IsInt() ? codeValue->GetInt() : 0;
    const std::string redacted = ReportRedactor::Redact(response.body);
    // A purchase the server has already finished goes on to the consume like a fresh one.
    // Otherwise a purchase whose check passed but whose consume failed could not be completed on a
    // later attempt.
    if (code != WPayConstant::VerifyPayOrder_OK && code != WPayConstant::VerifyPayOrder_AlreadyFinish) {
        StopVerifyTimer();
        Log::WLogClient::ReportError(kTag, "VerifyOrder", "request failed->" + redacted);
        // Copied because the token and the store id are still needed after current_ is reset.
        const GPTransactionItem item = current_->Item;
        current_.reset();
        // A refusal is an answer, not a fault of the connection, so the next queued purchase need
        // not rest and can start on the next tick.
        waitCount_ = 0;
        transactions_.Remove(item.PurchaseToken);
        return PayFailed(PayFailReason::VerifyOrderIdFailed,
                         std::to_string(code) + ", " + TextOf(reply, WPayConstant::VerifyOrderRsp_ErrMsg),
                         ProductIdOf(item.StoreProductId));
    }
    Log::WLogClient::ReportInfo(kTag, "OnVerifyPayOrderComplete", "Response->" + redacted);
    const std::string orderId = TextOf(reply, WPayConstant::VerifyOrderRsp_OrderId);
    const std::string token = TextOf(reply, WPayConstant::VerifyOrder_Token);
    GPTransactionItem* known = token.empty() ? nullptr : transactions_.TryGetValue(token);
    if (!known) {
        Log::WLogClient::ReportErrorWithCode(kTag, "VerifyOrder", "206",
                                             token.empty()
                                                 ? "google verify pay order error , Invalid thirdReceipt"
                                                 : "google verify pay order error , targetTransaction "
                                                   "orderId->" +
                                                       orderId);
        StopVerifyTimer();
        return VerifyCurTransactionItemFailed();
    }
    // A purchase may arrive without the game's order id, and the server's reply then supplies it.
    // Both copies need it: ConsumeReply reports the one in transactions_, and a repeated attempt
    // sends the one in current_.
    if (known->OrderId.empty()) known->OrderId = orderId;
    if (current_->Item.PurchaseToken == token && current_->Item.OrderId.empty())
        current_->Item.OrderId = orderId;
    // The verify timer keeps running: it bounds the consume too.
    ConsumeTransaction(token);
}

void GooglePayController::ConsumeTransaction(const std::string& purchaseToken) {
    const GPTransactionItem* item = transactions_.TryGetValue(purchaseToken);
    if (!item) {
        // The token itself never goes into a report.
        Log::WLogClient::ReportError(kTag, "ConsumeTransaction", "Invalid purchaseToken->");
        return;
    }
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(item->StoreProductId);
    Config::ConsumeProductByData request;
    // Without a configured product the type goes out as 0.
    request.product_type = product ? static_cast<int32_t>(product->Definition.Type) : 0;
    request.purchaseToken = purchaseToken;
    Log::WLogClient::ReportInfo(kTag, "NativeConsumeProduct",
                                "purchaseToken:,productType:" + std::to_string(request.product_type));
    NativeConsumeProduct(QVFramework::QVUtility::Json::ToJson(request));
}

// Finishes a purchase. An empty or failed reply counts as a failed attempt, so the whole check is
// run again later; a good one ends the attempt and hands the purchase to the listener.
void GooglePayController::ConsumeReply(const std::string& json) {
    if (json.empty()) {
        Log::WLogClient::ReportError(kTag, "OnNativeConsumeProduct", "failed with jsonArgs is null");
        StopVerifyTimer();
        return VerifyCurTransactionItemFailed();
    }
    int status = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, status, message);
    if (!data || status != 0) {
        Log::WLogClient::ReportWarning(kTag, "OnNativeConsumeProduct",
                                       "Google consume failed; jsonArgs is " + ReportRedactor::Redact(json));
        StopVerifyTimer();
        return VerifyCurTransactionItemFailed();
    }
    StopVerifyTimer();
    // Makes any timer or check reply of the finished attempt out of date.
    ++attempt_;
    current_.reset();
    waitCount_ = 0;
    std::string token;
    try {
        token = QVFramework::QVUtility::Json::ToObject<Config::ConsumeProductByData>(*data).purchaseToken;
    } catch (const std::exception&) {
        token.clear();
    }
    const GPTransactionItem* found = token.empty() ? nullptr : transactions_.TryGetValue(token);
    // A copy, because found points into transactions_ and the removal below would leave it
    // dangling while the order id and store id are still needed.
    const std::optional<GPTransactionItem> item =
        found ? std::optional<GPTransactionItem>(*found) : std::nullopt;
    if (item) {
        transactions_.Remove(token);
        // A consumed purchase is done, even if an ended attempt had queued it again.
        queue_.erase(
            std::remove_if(queue_.begin(), queue_.end(),
                           [&](const VerifyTransactionItem& e) { return e.Item.PurchaseToken == token; }),
            queue_.end());
    }
    Log::WLogClient::ReportInfo(kTag, "NextVerifyTransactionItem",
                                "Google consume success;jsonArgs is " + ReportRedactor::Redact(json));
    if (!item) {
        Log::WLogClient::ReportError(kTag, "OnNativeConsumeProduct", "Invalid product in consume product");
        return;
    }
    const std::string productId = ProductIdOf(item->StoreProductId);
    if (service_ && service_->Listener())
        service_->Listener()->ProcessPurchase(PayEventArgs{item->OrderId, productId});
    // A purchase recovered from an earlier session may be for another product, and finishing it
    // must not release the payment now in progress.
    if (productId == curPayProductId_) curPayProductId_.clear();
}

// Ends the current attempt and decides between another try and giving up. The first and second
// failures (TryCount 1 and 2) send the purchase to the back of the queue, behind the others
// waiting; the third reaches MaxFailTryCount, and the purchase is dropped and reported.
void GooglePayController::VerifyCurTransactionItemFailed() {
    // Set even when the purchase is given up, so the next one in the queue rests as well.
    waitCount_ = VerifyTransactionFailWaitCount;
    // Done before anything else is decided, so that a check reply still under way for this attempt
    // is ignored when it arrives.
    ++attempt_;
    awaitingCheck_ = false;
    if (!current_) {
        Log::WLogClient::ReportError(kTag, "VerifyCurTransactionItemFailed",
                                     "curVerifyTransactionItem is null");
        return;
    }
    VerifyTransactionItem entry = std::move(*current_);
    current_.reset();
    if (entry.TryCount >= MaxFailTryCount) {
        Log::WLogClient::ReportWarning(kTag, "PayFailed", "jsonArgs:" + entry.Item.ToReportJson());
        transactions_.Remove(entry.Item.PurchaseToken);
        return PayFailed(PayFailReason::VerifyOrderIdFailed, "Verify order failed.",
                         ProductIdOf(entry.Item.StoreProductId));
    }
    queue_.push_back(std::move(entry));
}

// May be called with no timer running. Without a service only the handle is cleared.
void GooglePayController::StopVerifyTimer() {
    if (service_ && verifyTimer_) service_->StopTimeoutTask(verifyTimer_);
    verifyTimer_ = {};
}

// Tells the listener only when the failed product is the one being paid. If "gem1" is being paid
// and a recovered purchase of "gem2" fails, the call returns silently and "gem1" stays in
// progress.
void GooglePayController::PayFailed(PayFailReason reason, const std::string& message,
                                    const std::string& failedProductId) {
    if (failedProductId != curPayProductId_) return;
    const std::string productId = failedProductId;  // may be curPayProductId_ itself
    // Cleared before the callback, so a listener may start a new payment from within it without
    // being refused as OtherProductPaying.
    curPayProductId_.clear();
    if (service_ && service_->Listener()) service_->Listener()->OnPurchaseFailed(reason, message, productId);
}

std::string GooglePayController::ProductIdOf(const std::string& storeProductId) const {
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(storeProductId);
    return product ? product->Definition.ProductId : "";
}

}  // namespace QV::NativeCore
