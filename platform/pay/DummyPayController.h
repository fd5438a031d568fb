#pragma once
// The test store (PayPlatform Fake): no native SDK. A purchase opens the dialog "WPayDummyStoreCanvas" in
// which the tester buys (the pay server's fake receipt check then decides) or picks a failure. A check that
// gets no answer within 30 s fails the purchase, so the store never stays busy for good. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "engine/web/WebRequest.h"
#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

class DummyPayController;

// The dialog's root: its label, its list of outcomes and the two buttons' methods.
class WPayDummyStoreUI : public engine::Component {
  public:
    static constexpr const char* TypeName = "WPayDummyStoreUI";
    // The component type and its button methods for templates; any number of times.
    static void Register();

    engine::Ref<engine::Text> descLabel;
    engine::Ref<engine::Dropdown> failReason;
    std::weak_ptr<DummyPayController> payController;
    std::vector<std::string> options;

    void OnStart() override;
    void OnClickBuy();
    void OnClickCancel();

  private:
    void FillOptions();
};

class DummyPayController : public IPayStore,
                           public IPayController,
                           public IQueryProductDetails,
                           public std::enable_shared_from_this<DummyPayController> {
  public:
    static constexpr const char* VerifyOrder_PayResult = "pay_result";
    static constexpr const char* VerifyOrder_PayResult_Success = "success";
    static constexpr const char* TemplateName = "WPayDummyStoreCanvas";
    static constexpr float kCheckTimeoutSeconds = 30.0f;

    ~DummyPayController() override;

    bool IsInitialize() const override { return initialized_; }
    bool IsInitializePlayer() const override { return playerInitialized_; }
    void Initialize(PayService& service) override;
    void InitializePlayer() override { playerInitialized_ = true; }
    void StartPayNative(const std::string& storeProductId, ProductType productType, int32_t price,
                        const std::string& orderId, const std::string& platformInfo) override;
    void QueryPendingTransaction() override {}
    void ConsumeTransaction(const std::string& /*id*/) override {}
    void UpdateStore() override {}
    void PauseStore() override {}
    void ResumeStore() override {}

    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override;
    void OpenStore() override;
    void QueryProductDetails() override {}

    // The open dialog; null when none.
    engine::Node* Dialog() const { return dialog_.Get(); }
    bool Paying() const { return pendingPayProduct_ != nullptr; }

  private:
    friend class WPayDummyStoreUI;
    void FailPending(PayFailReason reason, const std::string& text);
    void Buy();
    void CloseDialog();
    void OnCheckReply(uint64_t purchase, const engine::WebResponse& response);

    PayService* service_ = nullptr;
    std::shared_ptr<Product> pendingPayProduct_;
    std::string pendingOrderId_;
    uint64_t purchase_ = 0;  // names the pending purchase for its reply and its time-out
    engine::RoutineHandle timeout_;
    ProductCollection products_;
    engine::Ref<engine::Node> dialog_;
    bool initialized_ = false;
    bool playerInitialized_ = false;
};

QV_DESCRIBE(WPayDummyStoreUI, descLabel, failReason)

}  // namespace QV::NativeCore
