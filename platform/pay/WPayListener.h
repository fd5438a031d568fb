#pragma once
// The scripts' pay listener: each notification calls the function a script gave for it, with the same
// arguments; a function not given makes that notification do nothing. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/pay/PayInterfaces.h"

namespace QV::NativeCore {

class WPayListener : public IPayListener, public IPayAntiAddictionListener {
  public:
    struct Functions {
        std::function<void(InitializationFailReason)> onInitializeFailed;
        std::function<void(std::shared_ptr<IPayController>, std::shared_ptr<IPayExtension>)> onInitialized;
        std::function<void(PayFailReason, const std::string&, const std::string&)> onPurchaseFailed;
        std::function<void(const PayEventArgs&)> processPurchase;
        std::function<void(const std::string&)> onPayBeforeCheckFailed;
        std::function<void(const std::string&)> onPayBeforeCheckSuccess;
    };

    static std::shared_ptr<WPayListener> Create(Functions functions);
    explicit WPayListener(Functions functions) : functions_(std::move(functions)) {}

    void OnInitializeFailed(InitializationFailReason reason) override;
    void OnInitialized(std::shared_ptr<IPayController> controller,
                       std::shared_ptr<IPayExtension> extension) override;
    void OnPurchaseFailed(PayFailReason reason, const std::string& errorMsg,
                          const std::string& productId) override;
    void ProcessPurchase(const PayEventArgs& eventArgs) override;
    void OnPayBeforeCheckFailed(const std::string& errorMsg) override;
    void OnPayBeforeCheckSuccess(const std::string& json) override;

  private:
    Functions functions_;
};

}  // namespace QV::NativeCore
