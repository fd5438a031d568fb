/*
 * Takes one purchase at a time through pre-order, pay window and payment check, and reports the
 * outcome to the service's listener. StartPay stores the order and the store-specific product id,
 * and the later steps read them from there. Each of the three steps takes a new number from
 * attempt_ and its reply carries that number back, so an answer to an ended step is ignored. An
 * inconclusive check only sets verifyState_ to Waiting; UpdateStore, called regularly, checks
 * again or gives up. Initialize and then InitializePlayer must have run before StartPay accepts a
 * purchase.
 */
#include "platform/qqgames/QQGamesPayController.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <stdexcept>
#include <utility>

#include "engine/core/Time.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/PayService.h"
#include "platform/pay/ReceiptCheck.h"
#include "platform/pay/StoreReplies.h"
#include "platform/pay/WPayConstant.h"
#include "platform/qqgames/QQGamesManager.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kTag = Log::WLogClient::TagPay;
constexpr const char* kPrepayPath = "/prepay/qqgame";
constexpr const char* kCheckPath = "/client_check_payment/qqgame";

using detail::MemberOf;
using detail::TextOf;

bool Sandbox() {
    const auto& info = Wsdk::WsdkInfo();
    return info && info->environment == WsdkEnvironment::Sandbox;
}

// "err_no" as a number or as decimal text; 0 when it cannot be read as one.
int ErrorNumberOf(const rapidjson::Value& value) {
    if (value.IsInt()) return value.GetInt();
    if (!value.IsString()) return 0;
    int number = 0;
    const char* begin = value.GetString();
    const char* end = begin + value.GetStringLength();
    const auto [stop, ec] = std::from_chars(begin, end, number);
    // The whole text must be a number: "12" gives 12, while "12x" stops early and gives 0.
    return ec == std::errc() && stop == end ? number : 0;
}

std::string Write(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

QQGamesPayController& QQGamesPayController::Instance() {
    // Created at first use and never deleted, so callbacks that call Instance() late in the
    // process still find it.
    static QQGamesPayController* const instance = new QQGamesPayController();
    return *instance;
}

std::shared_ptr<QQGamesPayController> QQGamesPayController::Shared() {
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // deletes nothing when its last copy goes.
    return std::shared_ptr<QQGamesPayController>(std::shared_ptr<void>(), &Instance());
}

void QQGamesPayController::Reset() {
    // Comes before the assignment, which wipes both the handle and the service needed to stop the
    // task.
    StopTaskTimeout();
    *this = QQGamesPayController();
}

std::string QQGamesPayController::Wrap(const std::string& message) const {
    return "[QQGamesPayController] " + message + ",orderId->" + orderId_ + ",productId->" + curPayProductId_;
}

void QQGamesPayController::Initialize(PayService& service) {
    service_ = &service;
    initialized_ = false;
    playerInitialized_ = false;
    products_ = ProductCollection();
    for (const auto& product : service.Builder()->Products()) products_.AddProduct(product);
    initialized_ = true;
    if (const auto& listener = service.Listener()) listener->OnInitialized(Shared(), Shared());
}

void QQGamesPayController::OpenStore() {
    throw std::logic_error("The method or operation is not implemented.");
}

void QQGamesPayController::ResumeStore() {
    // With the product id empty, StartPay no longer sees another purchase and UpdateStore leaves
    // the old one alone; the order id and the verify state stay as they are.
    if (initialized_ && playerInitialized_) curPayProductId_.clear();
}

void QQGamesPayController::StartPay(const std::string& orderId, const std::string& productId) {
    const std::shared_ptr<IPayListener> listener = service_ ? service_->Listener() : nullptr;
    // Refusals go straight to the listener with the caller's product id instead of through
    // PayFailed, which could clear the purchase already in progress.
    auto fail = [&](const char* text) {
        if (listener) listener->OnPurchaseFailed(PayFailReason::InvalidProductId, text, productId);
    };
    const std::shared_ptr<Product> product = products_.GetProduct(productId);
    if (!product) {
        Log::WLogClient::ReportError(kTag, "StartPay", Wrap("Invalid product Id"));
        return fail("Invalid product Id");
    }
    for (const auto& [refused, text] : {std::pair{!initialized_, "Invalid initialize failed"},
                                        std::pair{!playerInitialized_, "Invalid player failed"},
                                        std::pair{!curPayProductId_.empty(), "Other product paying"}}) {
        if (!refused) continue;
        Log::WLogClient::ReportWarning(kTag, "StartPay", Wrap(text));
        return fail(text);
    }
    const std::string& group = product->Definition.Group;
    // service_ needs no null test here, since initialized_ becomes true only after Initialize has
    // set it.
    if (!group.empty() && !service_->Builder()->Group(group)) {
        Log::WLogClient::ReportError(kTag, "StartPay",
                                     Wrap("Invalid group name " + group + ",maybe add product error"));
        return fail(PayService::kInvalidGroupText);
    }
    orderId_ = orderId;
    // From here on the purchase is known by its store-specific id: later steps look the product up
    // by it, and success and failure report it, while the refusals above used the caller's id.
    curPayProductId_ = product->Definition.StoreSpecificId;
    verifyRetryCount_ = 0;
    retryTimer_ = 0;
    StartPayNative(product->Definition.StoreSpecificId, product->Definition.Type, 0, orderId, "");
}

void QQGamesPayController::StartPayNative(const std::string& /*storeProductId*/, ProductType /*productType*/,
                                          int32_t /*price*/, const std::string& /*orderId*/,
                                          const std::string& /*platformInfo*/) {
    PrepayByPlatform();
}

void QQGamesPayController::PrepayByPlatform() {
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(curPayProductId_);
    if (!product || !product->Metadata) {
        Log::WLogClient::ReportError(kTag, "PrepayByPlatform",
                                     Wrap("Invalid product Id->" + curPayProductId_));
        return PayFailed(PayFailReason::PreOrderFail, "Invalid product Id", curPayProductId_);
    }
    const QQGamesManager* lobby = QQGamesManager::Instance();
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    auto text = [&](const char* key, const std::string& value) {
        // StringRef keeps only a pointer to the key, which suits the literals passed below; the
        // value is copied into the document's allocator.
        body.AddMember(rapidjson::StringRef(key), rapidjson::Value(value.c_str(), a), a);
    };
    text("package", Wsdk::GetWsdkId());
    text("order_id", orderId_);
    text("account_id", lobby ? lobby->Id : "");
    text("third_token", lobby ? lobby->Key : "");
    text("pf", "qqgame");
    text("pfkey", lobby ? lobby->Pfkey : "");
    text("product_name", product->Metadata->LocalizedTitle);
    text("product_desc", product->Metadata->LocalizedDescription);
    body.AddMember("sand_box", false, a);
    // Raised before the request is sent, so that the reply and the time-out both hold the new
    // number: from 4 it goes to 5, and a reply still carrying 4 is dropped.
    const uint64_t attempt = ++attempt_;  // the time-out below belongs to the same step
    service_->HttpPost(
        service_->PayServerUrl() + kPrepayPath, Write(body),
        [attempt](const engine::WebResponse& response) { Instance().OnPreOrder(attempt, response); });
    StartTaskTimeout(PayFailReason::PreOrderFail);
}

void QQGamesPayController::OnPreOrder(uint64_t attempt, const engine::WebResponse& response) {
    if (attempt != attempt_) return;  // the time-out ended this step
    StopTaskTimeout();
    if (response.result == engine::WebResult::ProtocolError)
        return OnPreOrderFailed("Request http error " + response.error);
    if (response.result != engine::WebResult::Success)
        return OnPreOrderFailed("Request network error " + response.error);
    rapidjson::Document reply;
    reply.Parse(response.body.data(), response.body.size());
    const rapidjson::Value* errNo = MemberOf(reply, "err_no");
    if (!reply.IsObject() || !errNo) {
        const std::string why = reply.IsObject() ? "no err_no" : "invalid json";
        return OnPreOrderFailed("Deserialize PreOrder json failed with " + why);
    }
    const int code = ErrorNumberOf(*errNo);
    if (code != 0) return OnPreOrderFailed("failed with code " + std::to_string(code) + "," + response.body);
    const QQGamesManager* lobby = QQGamesManager::Instance();
    payParameters_ = QQGamesPayParameter{};
    payParameters_.appid = lobby ? lobby->AppId : 0;
    payParameters_.goodstokenurl = TextOf(reply, "pay_url");
    payParameters_.openid = lobby ? lobby->Id : "";
    payParameters_.openkey = lobby ? lobby->Key : "";
    // The pay window is a step of its own with a new number but no time-out, so the player is not
    // cut off while paying.
    const uint64_t step = ++attempt_;
    auto answered = [step](const std::string& text) { Instance().OnOpenQQPayComplete(step, text); };
    // An empty text is the failure answer, so a missing lobby manager ends in the same place as a
    // window that could not be opened.
    if (!lobby) return answered("");
    // Removed from the manager's wait by its duplicate-key error, a second pay window fails this purchase.
    try {
        QQGamesManager::Instance()->SendCommand("pay", QVFramework::QVUtility::Json::ToJson(payParameters_),
                                                "pay_close", answered);
    } catch (const std::invalid_argument& e) {
        Log::WLogClient::ReportError(kTag, "OnOpenQQPayComplete", Wrap(e.what()));
        PayFailed(PayFailReason::QQPayFail, "OnOpenQQPayComplete message is null", curPayProductId_);
    }
}

void QQGamesPayController::OnPreOrderFailed(const std::string& message) {
    Log::WLogClient::ReportError(kTag, "OnPreOrderFailed", Wrap(message));
    PayFailed(PayFailReason::PreOrderFail, message, curPayProductId_);
}

void QQGamesPayController::OnOpenQQPayComplete(uint64_t attempt, const std::string& text) {
    if (attempt != attempt_) return;
    // The text's content is not read: a non-empty one only says that the window has answered, and
    // whether the order was paid is left to the server's check.
    if (!text.empty()) return VerifyPayOrder();
    Log::WLogClient::ReportError(kTag, "OnOpenQQPayComplete",
                                 Wrap("OnOpenQQPayComplete with status code " + text + " message " + text));
    PayFailed(PayFailReason::QQPayFail, "OnOpenQQPayComplete message is null", curPayProductId_);
}

void QQGamesPayController::VerifyPayOrder() {
    verifyState_ = VerifyState::Verifying;
    // StartTaskTimeout copies attempt_, so the number has to be raised first; the other way round
    // the time-out would hold the window's number and do nothing for this check.
    const uint64_t attempt = ++attempt_;
    StartTaskTimeout(PayFailReason::VerifyOrderIdFailed);
    const std::shared_ptr<Product> product = products_.GetProductByStoreId(curPayProductId_);
    if (!product) {
        // This path sends no request, so the time-out just started must be stopped, or it would
        // report the failure a second time.
        StopTaskTimeout();
        Log::WLogClient::ReportError(kTag, "VerifyPayOrder", Wrap("Invalid product Id->" + curPayProductId_));
        verifyState_ = VerifyState::None;
        return PayFailed(PayFailReason::VerifyOrderIdFailed, "Invalid product Id", curPayProductId_);
    }
    ReceiptCheck check = ReceiptCheck::Of(*service_->Builder());
    check.orderId = orderId_;
    check.storeId = "";
    check.uidAsText = true;
    check.thirdReceipt = "";
    check.receiptData = "";
    check.payType = product->Definition.Type;
    check.payPrice = product->Definition.Price;
    service_->HttpPost(
        service_->PayServerUrl() + kCheckPath, check.ToJson(),
        [attempt](const engine::WebResponse& response) { Instance().OnVerifyPayOrder(attempt, response); },
        [attempt](const engine::WebResponse& response) {
            Instance().OnVerifyPayOrderError(attempt, response.error);
        });
    if (Sandbox())
        Log::WLogClient::ReportInfo(
            kTag, "VerifyPayOrder",
            Wrap("QQGame check payment json " +
                 check.ToJson({WPayConstant::VerifyOrder_DeviceId, WPayConstant::VerifyOrder_ReceiptData})));
}

// Sorts the check's answer into three outcomes: success ends in OnNativePay, the
// failed-and-finished code ends the purchase at once, and anything else, including a failed
// request, sets Waiting so that UpdateStore checks again.
void QQGamesPayController::OnVerifyPayOrder(uint64_t attempt, const engine::WebResponse& response) {
    if (attempt != attempt_) return;
    StopTaskTimeout();
    if (response.result == engine::WebResult::ProtocolError) {
        Log::WLogClient::ReportError(kTag, "VerifyOrder",
                                     Wrap("Request http error, isHttpError, " + response.error));
        verifyState_ = VerifyState::Waiting;
        return;
    }
    if (response.result != engine::WebResult::Success) {
        Log::WLogClient::ReportError(kTag, "VerifyOrder",
                                     Wrap("Request network error, isNetworkError, " + response.error));
        verifyState_ = VerifyState::Waiting;
        return;
    }
    rapidjson::Document reply;
    reply.Parse(response.body.data(), response.body.size());
    const rapidjson::Value* codeValue = MemberOf(reply, WPayConstant::VerifyOrderRsp_Code);
    const int code = codeValue && codeValue->IsInt() ? codeValue->GetInt() : -1;
    // An order the server has already finished counts as paid, so a repeated check after a lost
    // reply can still complete the purchase.
    if (code == WPayConstant::VerifyPayOrder_OK || code == WPayConstant::VerifyPayOrder_AlreadyFinish) {
        Log::WLogClient::ReportInfo(
            kTag, "VerifyOrder", "Verify order success with args " + ReportRedactor::Redact(response.body));
        return OnNativePay(response.body);
    }
    if (code == WPayConstant::VerifyPayOrder_FailedAndFinish) {
        Log::WLogClient::ReportWarning(
            kTag, "VerifyOrder",
            Wrap("PayOrder is consuming, responseJson was:" + ReportRedactor::Redact(response.body)));
        verifyState_ = VerifyState::None;
        return PayFailed(PayFailReason::InvalidOrderInfo,
                         std::to_string(code) + ", " + TextOf(reply, WPayConstant::VerifyOrderRsp_ErrMsg),
                         curPayProductId_);
    }
    Log::WLogClient::ReportWarning(kTag, "VerifyOrder", "206");
    verifyState_ = VerifyState::Waiting;
}

void QQGamesPayController::OnVerifyPayOrderError(uint64_t attempt, const std::string& error) {
    if (attempt != attempt_) return;
    StopTaskTimeout();
    Log::WLogClient::ReportWarning(
        kTag, "OnVerifyPayOrderError",
        Wrap("VerifyCurTransactionItemFailed->" + error + ",curPayProductId->" + curPayProductId_));
    verifyState_ = VerifyState::Waiting;
}

void QQGamesPayController::OnNativePay(const std::string& /*json*/) {
    verifyState_ = VerifyState::None;
    // Both ids are copied and the product id is cleared before the listener runs, so
    // ProcessPurchase may start the next purchase without meeting "Other product paying" or
    // changing the ids it was given.
    const std::string productId = curPayProductId_;
    const std::string orderId = orderId_;
    curPayProductId_.clear();
    if (service_ && service_->Listener())
        service_->Listener()->ProcessPurchase(PayEventArgs{orderId, productId});
}

void QQGamesPayController::UpdateStore() {
    const double now = engine::Time::UnscaledTime();
    // The first call has no earlier time and counts 0 seconds. lastTick_ moves on even when
    // nothing is being bought, so an idle minute is not added to the retry timer later.
    const double elapsed = lastTick_ < 0 ? 0 : now - lastTick_;
    lastTick_ = now;
    if (!initialized_ || !playerInitialized_ || curPayProductId_.empty()) return;
    switch (verifyState_) {
        case VerifyState::Fail:
            verifyState_ = VerifyState::None;
            return PayFailed(PayFailReason::NativePayFailed, "verify fail", curPayProductId_);
        case VerifyState::Waiting:
            // With MaxVerifyRetry at 2 a purchase gets up to three checks: the first, then one at
            // count 0 and one at count 1. At count 2 the state turns to Fail, and the next call
            // reports it.
            if (verifyRetryCount_ >= MaxVerifyRetry) {
                verifyState_ = VerifyState::Fail;
                return;
            }
            retryTimer_ += elapsed;
            if (retryTimer_ >= RetryInterval) {
                ++verifyRetryCount_;
                retryTimer_ = 0;
                VerifyPayOrder();
            }
            return;
        case VerifyState::Verifying:
            // The interval runs from the start of a check, not from its reply: after a check of
            // 1.5 s the next one follows about 0.5 s later, and after one of 3 s at the next
            // update in Waiting.
            retryTimer_ += elapsed;
            return;
        case VerifyState::None:
            return;
    }
}

void QQGamesPayController::StartTaskTimeout(PayFailReason reason) {
    if (timeout_) {
        Log::WLogClient::ReportWarning(kTag, "VerifyOrder", "VerifyOrder in invalid state");
        StopTaskTimeout();
    }
    const uint64_t attempt = attempt_;
    timeout_ = service_->StartTimeoutTask(PayService::CreateTimeoutTask(RequestTimeout, [attempt, reason] {
        QQGamesPayController& self = Instance();
        if (self.attempt_ != attempt) return;
        // The task has run out by itself, so its handle is dropped; otherwise the next
        // StartTaskTimeout would take it for one still running.
        self.timeout_ = {};
        ++self.attempt_;  // a late reply of the step finds it ended
        Log::WLogClient::ReportError(kTag, "OnTaskTimeout", self.Wrap("Request timeout"));
        // Left in Verifying, the state would carry over into the next purchase, as StartPay does
        // not reset it. A time-out ends the purchase without a retry, unlike a failed request.
        if (reason == PayFailReason::VerifyOrderIdFailed) self.verifyState_ = VerifyState::None;
        self.PayFailed(reason, "Request timeout", self.curPayProductId_);
    }));
}

void QQGamesPayController::StopTaskTimeout() {
    // Without a running time-out nothing is stopped, so this may be called at any point, even
    // before Initialize.
    if (service_ && timeout_) service_->StopTimeoutTask(timeout_);
    timeout_ = {};
}

void QQGamesPayController::PayFailed(PayFailReason reason, const std::string& message,
                                     const std::string& failedProductId) {
    const std::string productId = failedProductId;  // may be curPayProductId_ itself
    // The listener is told while the purchase is still marked as running, so a StartPay from
    // inside it is refused.
    if (service_ && service_->Listener()) service_->Listener()->OnPurchaseFailed(reason, message, productId);
    // Clears only when the failed purchase is still the current one, so a different one set
    // meanwhile survives.
    if (productId == curPayProductId_) {
        curPayProductId_.clear();
        orderId_.clear();
    }
}

}  // namespace QV::NativeCore
