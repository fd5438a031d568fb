/*
 * Passes pay notifications on to the std::function members in functions_. Each is tested first
 * because calling an empty std::function throws std::bad_function_call. The calls are made
 * directly, so a function has finished before the notifier continues, and an exception it throws
 * reaches the notifier.
 */
#include "platform/pay/WPayListener.h"

#include <utility>

namespace QV::NativeCore {

std::shared_ptr<WPayListener> WPayListener::Create(Functions functions) {
    return std::make_shared<WPayListener>(std::move(functions));
}

void WPayListener::OnInitializeFailed(InitializationFailReason reason) {
    if (functions_.onInitializeFailed) functions_.onInitializeFailed(reason);
}

void WPayListener::OnInitialized(std::shared_ptr<IPayController> controller,
                                 std::shared_ptr<IPayExtension> extension) {
    // The function receives this call's shares of both objects and must keep them if it needs them
    // later; with no function set they are dropped on return.
    if (functions_.onInitialized) functions_.onInitialized(std::move(controller), std::move(extension));
}

void WPayListener::OnPurchaseFailed(PayFailReason reason, const std::string& errorMsg,
                                    const std::string& productId) {
    if (functions_.onPurchaseFailed) functions_.onPurchaseFailed(reason, errorMsg, productId);
}

void WPayListener::ProcessPurchase(const PayEventArgs& eventArgs) {
    if (functions_.processPurchase) functions_.processPurchase(eventArgs);
}

void WPayListener::OnPayBeforeCheckFailed(const std::string& errorMsg) {
    if (functions_.onPayBeforeCheckFailed) functions_.onPayBeforeCheckFailed(errorMsg);
}

void WPayListener::OnPayBeforeCheckSuccess(const std::string& json) {
    if (functions_.onPayBeforeCheckSuccess) functions_.onPayBeforeCheckSuccess(json);
}

}  // namespace QV::NativeCore
