/*
 * Simulates a store with a dialog and a server check. StartPay records the pending purchase and
 * opens the dialog; its buttons lead to Buy, which posts a made-up receipt, or to FailPending with
 * the chosen reason. After Buy, either OnCheckReply or the time-out ends the purchase, whichever
 * comes first. The counter purchase_ decides that race: it moves when a purchase starts and when
 * it ends, so a callback holding an old number does nothing. The dialog, the request and the timer
 * hold the controller weakly, so it must be owned by a shared_ptr.
 */
#include "platform/pay/DummyPayController.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <utility>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/Resources.h"
#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "engine/ui/PersistentCall.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "net/log/WLogClient.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/PayService.h"
#include "platform/pay/ReceiptCheck.h"
#include "platform/pay/StoreReplies.h"
#include "platform/pay/WPayConstant.h"

namespace QV::NativeCore {

namespace {

// The dialog's outcomes in the order shown; each failure is the reason of the same name.
struct Outcome {
    const char* text;
    PayFailReason reason;
};
// The row number is the dropdown's value, so the order matters. Row 0 means no failure: OnClickBuy
// goes on to Buy and does not use that row's reason.
constexpr Outcome kOutcomes[] = {{"None", PayFailReason::InvalidProductId},
                                 {"OtherProductPaying", PayFailReason::OtherProductPaying},
                                 {"NativePayFailed", PayFailReason::NativePayFailed},
                                 {"InvalidProductId", PayFailReason::InvalidProductId},
                                 {"InitializeFailed", PayFailReason::InitializeFailed}};

}  // namespace

// Initialize calls this before a dialog is created, so the type and the two button methods are
// known by name when the template is instantiated.
void WPayDummyStoreUI::Register() {
    engine::ComponentRegistry::Register<WPayDummyStoreUI>(TypeName);
    engine::PersistentMethods::Register("OnClickBuy", &WPayDummyStoreUI::OnClickBuy);
    engine::PersistentMethods::Register("OnClickCancel", &WPayDummyStoreUI::OnClickCancel);
}

void WPayDummyStoreUI::FillOptions() {
    // Clearing first keeps a second run, such as OnStart after an early click, from listing the
    // outcomes twice.
    options.clear();
    for (const Outcome& outcome : kOutcomes) options.emplace_back(outcome.text);
    if (engine::Dropdown* list = failReason.Get()) {
        list->options = options;
        list->SetValue(0);
    }
}

void WPayDummyStoreUI::OnStart() {
    FillOptions();
}

void WPayDummyStoreUI::OnClickBuy() {
    if (options.empty()) FillOptions();  // clicked before its first frame
    const std::shared_ptr<DummyPayController> controller = payController.lock();
    if (!controller) return;
    const engine::Dropdown* list = failReason.Get();
    // Value 2 fails the purchase with NativePayFailed. A missing list counts as 0 and buys, and so
    // does a value past the table; a negative one would wrap to a huge size_t and land there too.
    const size_t chosen = list ? static_cast<size_t>(list->value) : 0;
    if (chosen == 0 || chosen >= std::size(kOutcomes))
        controller->Buy();
    else
        controller->FailPending(kOutcomes[chosen].reason, "");
}

void WPayDummyStoreUI::OnClickCancel() {
    if (const std::shared_ptr<DummyPayController> controller = payController.lock())
        controller->FailPending(PayFailReason::UserCancel, "");
}

// The dialog is a node of its own and would otherwise stay on screen after its controller is gone.
DummyPayController::~DummyPayController() {
    if (engine::Node* dialog = dialog_.Get()) engine::Destroy(dialog);
}

void DummyPayController::Initialize(PayService& service) {
    WPayDummyStoreUI::Register();
    service_ = &service;
    for (const auto& product : service.Builder()->Products()) products_.AddProduct(product);
    initialized_ = true;
    // shared_from_this() throws std::bad_weak_ptr unless a shared_ptr already owns the controller.
    // The second argument is null because this store offers no extension object.
    if (const auto& listener = service.Listener()) listener->OnInitialized(shared_from_this(), nullptr);
}

void DummyPayController::OpenStore() {
    throw std::logic_error("The method or operation is not implemented.");
}

void DummyPayController::StartPay(const std::string& orderId, const std::string& productId) {
    const std::shared_ptr<IPayListener> listener = service_ ? service_->Listener() : nullptr;
    const std::shared_ptr<Product> product = products_.GetProduct(productId);
    auto fail = [&](PayFailReason reason, const std::string& text, const std::string& id) {
        if (listener) listener->OnPurchaseFailed(reason, text, id);
    };
    if (!product) return fail(PayFailReason::InvalidProductId, "", productId);
    if (!initialized_) return fail(PayFailReason::InitializeFailed, "", productId);
    if (!playerInitialized_)
        return fail(PayFailReason::InitializeFailed, "Initialize Player error.", productId);
    // Reports the product already being paid for, not the one just asked for.
    if (pendingPayProduct_)
        return fail(PayFailReason::OtherProductPaying, "", pendingPayProduct_->Definition.ProductId);
    PayService::PurchaseArguments arguments;
    if (!PayService::PreparePurchase(*service_->Builder(), *product, arguments))
        return fail(PayFailReason::InvalidProductId, PayService::kInvalidGroupText, productId);
    // Set before StartPayNative, which reads the pending product for the dialog's label. The new
    // number in purchase_ makes callbacks of earlier purchases stale.
    pendingPayProduct_ = product;
    pendingOrderId_ = orderId;
    ++purchase_;
    try {
        StartPayNative(product->Definition.StoreSpecificId, product->Definition.Type, arguments.price,
                       orderId, arguments.platformInfo);
    } catch (...) {
        // Without this a missing template would leave the purchase pending with no dialog to end
        // it, and later calls would be refused as OtherProductPaying.
        pendingPayProduct_.reset();
        pendingOrderId_.clear();
        throw;
    }
}

// Ignores its arguments and works from pendingPayProduct_, which must be set before the call.
// Closing the previous dialog first keeps at most one open.
void DummyPayController::StartPayNative(const std::string& /*storeProductId*/, ProductType /*productType*/,
                                        int32_t /*price*/, const std::string& /*orderId*/,
                                        const std::string& /*platformInfo*/) {
    CloseDialog();
    const engine::Ref<engine::Template> canvas = engine::Resources::LoadTemplate(TemplateName);
    if (!canvas.Get()) throw std::runtime_error(std::string("No built-in template ") + TemplateName);
    engine::Node* dialog = engine::Instantiate(*canvas);
    WPayDummyStoreUI* ui = dialog ? dialog->GetComponent<WPayDummyStoreUI>() : nullptr;
    if (!ui) {
        // dialog_ is not assigned yet, so neither CloseDialog nor the destructor could find this
        // node later; it has to be destroyed here.
        if (dialog) engine::Destroy(dialog);
        throw std::runtime_error(std::string("No WPayDummyStoreUI in ") + TemplateName);
    }
    dialog_ = dialog;
    // The dialog's overlay canvas spans the screen, its centre at the screen's (the overlay's plane is the
    // screen's), so its buttons sit where a pointer finds them.
    if (engine::Canvas* canvas = dialog->GetComponent<engine::Canvas>()) {
        canvas->RefreshRootSize();
        // Half the screen size is its centre: 1920 by 1080 gives (960, 540).
        if (engine::RectTransform* rect = engine::RectTransform::Of(dialog))
            rect->SetAnchoredPosition(glm::vec2(static_cast<float>(engine::Screen::Width()),
                                                static_cast<float>(engine::Screen::Height())) *
                                      0.5f);
    }
    ui->payController = weak_from_this();
    // The amount in the label is fixed text; Buy sends the product's own price.
    if (engine::Text* label = ui->descLabel.Get())
        label->SetText("是否花费¥1.00购买 " + pendingPayProduct_->Definition.ProductId + "?");
}

void DummyPayController::CloseDialog() {
    if (engine::Node* dialog = dialog_.Get()) engine::Destroy(dialog);
    dialog_.Reset();
}

// Ends the pending purchase for the cancel button, a chosen failure, a refused check and the
// time-out. With nothing pending it only closes the dialog, so a repeated call does not tell the
// listener twice.
void DummyPayController::FailPending(PayFailReason reason, const std::string& text) {
    CloseDialog();
    if (!pendingPayProduct_) return;
    // Copied because the reset below may drop the last reference to the product. The listener is
    // called last, when the store is free again, so it may start another purchase at once.
    const std::string productId = pendingPayProduct_->Definition.ProductId;
    pendingPayProduct_.reset();
    pendingOrderId_.clear();
    ++purchase_;
    if (service_) service_->StopTimeoutTask(timeout_);
    timeout_ = {};
    if (service_ && service_->Listener()) service_->Listener()->OnPurchaseFailed(reason, text, productId);
}

void DummyPayController::Buy() {
    if (!pendingPayProduct_ || !service_) return;
    const ProductDefinition& definition = pendingPayProduct_->Definition;
    ReceiptCheck check = ReceiptCheck::Of(*service_->Builder());
    // There is no real store receipt, so the order id stands in for it in thirdReceipt.
    check.orderId = pendingOrderId_;
    check.storeId = definition.StoreSpecificId;
    check.thirdReceipt = pendingOrderId_;
    check.payResult = VerifyOrder_PayResult_Success;
    check.payType = definition.Type;
    check.payPrice = definition.Price;
    const std::string json = check.ToJson();
    Log::WLogClient::ReportInfo(Log::WLogClient::TagPay, "VerifyOrder",
                                "Dummy check payment json " + ReportRedactor::Redact(json));
    // Both callbacks carry this number by value. If purchase 3 times out, FailPending moves
    // purchase_ to 4, and a reply still holding 3 is dropped in OnCheckReply.
    const uint64_t purchase = purchase_;
    const std::weak_ptr<DummyPayController> self = weak_from_this();
    service_->HttpPost(
        service_->PayServerUrl() + "/" + WPay::VerifyOrderInterfece + "/" + WPay::GetPayPlatformName(), json,
        [self, purchase](const engine::WebResponse& response) {
            if (const auto live = self.lock()) live->OnCheckReply(purchase, response);
        });
    // A dropped or unanswered check would leave the store busy for good.
    timeout_ =
        service_->StartTimeoutTask(PayService::CreateTimeoutTask(kCheckTimeoutSeconds, [self, purchase] {
            const auto live = self.lock();
            if (live && live->purchase_ == purchase)
                live->FailPending(PayFailReason::VerifyOrderIdFailed, "Request timeout");
        }));
    // Takes away the buttons so the tester cannot buy twice. The purchase itself stays pending,
    // and StartPay refuses others until the reply or the time-out.
    CloseDialog();
}

void DummyPayController::OnCheckReply(uint64_t purchase, const engine::WebResponse& response) {
    if (purchase != purchase_ || !pendingPayProduct_) return;  // timed out or given up already
    bool ok = response.result == engine::WebResult::Success;
    if (ok) {
        rapidjson::Document reply;
        reply.Parse(response.body.data(), response.body.size());
        const rapidjson::Value* code = detail::MemberOf(reply, WPayConstant::VerifyOrderRsp_Code);
        // A reply passes without a code, but a code that is present must be the integer
        // VerifyPayOrder_OK; the same number sent as text fails. A body that does not parse leaves
        // reply a null value, so IsObject() is false.
        ok = reply.IsObject() &&
             (!code || (code->IsInt() && code->GetInt() == WPayConstant::VerifyPayOrder_OK));
    }
    if (!ok) {
        // The server's own words are preferred; the transport error is used when no body came.
        FailPending(PayFailReason::VerifyOrderIdFailed,
                    response.body.empty() ? response.error : response.body);
        return;
    }
    // Built before the pending fields are cleared, since both values come from them. service_
    // needs no test here, because Buy sends the check only when it is set.
    const PayEventArgs args{pendingOrderId_, pendingPayProduct_->Definition.ProductId};
    pendingPayProduct_.reset();
    pendingOrderId_.clear();
    ++purchase_;
    service_->StopTimeoutTask(timeout_);
    timeout_ = {};
    if (const auto& listener = service_->Listener()) listener->ProcessPurchase(args);
}

}  // namespace QV::NativeCore
