// How scripts see the pay listener and what it hands them: QV.NativeCore.WPayListener, PayEventArgs,
// IPayController, IPayExtension and ProductCollection.
#include "platform/pay/WPayListener.h"

#include <memory>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "platform/common/ScriptFunction.h"

namespace QV::NativeCore {

// Binds the event, the catalogue, the two interfaces and finally the listener whose functions
// receive them. The interfaces have no constructor here: a script gets its controller and
// extension as arguments of the "initialized" function.
void WrapWPayListener(binding::LuaEnv& env) {
    // Constructible from scripts, which lets a script build an event and pass it to
    // ProcessPurchase itself.
    binding::ClassBinder<PayEventArgs>(env, "QV.NativeCore.PayEventArgs")
        .Constructor<>()
        .Property("OrderId", &PayEventArgs::OrderId)
        .Property("ProductId", &PayEventArgs::ProductId);
    // Count is converted from the container's unsigned size to int64_t, a signed type for the
    // script side.
    binding::ClassBinder<ProductCollection>(env, "QV.NativeCore.ProductCollection")
        .Method("GetProduct", &ProductCollection::GetProduct)
        .Method("GetProductByStoreId", &ProductCollection::GetProductByStoreId)
        .Property("Count", [](const ProductCollection& c) { return static_cast<int64_t>(c.All().size()); });
    // Each read of Products makes a new ProductCollection with its own shared pointer, so two
    // reads yield separate objects. A script that looks up several products can read the property
    // once and keep the result.
    binding::ClassBinder<IPayController>(env, "QV.NativeCore.IPayController")
        .Property("Products",
                  [](const IPayController& c) { return std::make_shared<ProductCollection>(c.Products()); })
        .Method("StartPay", &IPayController::StartPay)
        .Method("OpenStore", &IPayController::OpenStore);
    // The localized price is available as display text and as a number; the numeric form goes
    // through double and is therefore approximate for many decimal fractions.
    binding::ClassBinder<IPayExtension>(env, "QV.NativeCore.IPayExtension")
        .Method("GetLocalizedTitle", &IPayExtension::GetLocalizedTitle)
        .Method("GetLocalizedDescription", &IPayExtension::GetLocalizedDescription)
        .Method("GetLocalizedPriceString", &IPayExtension::GetLocalizedPriceString)
        .Method("GetPriceCurrencyCode", &IPayExtension::GetPriceCurrencyCode)
        .Method("GetLocalizedPrice",
                [](IPayExtension& e, const std::string& id) { return e.GetLocalizedPrice(id).ToDouble(); });
    // Create takes six functions by position: initialize failed, initialized, purchase failed,
    // process purchase, check failed, check success. All have the same type, so the compiler
    // cannot notice two that are swapped; a change in the order must be made in the scripts as
    // well.
    binding::ClassBinder<WPayListener>(env, "QV.NativeCore.WPayListener")
        .StaticFunction(
            "Create",
            [](binding::LuaFunction initializeFailed, binding::LuaFunction initialized,
               binding::LuaFunction purchaseFailed, binding::LuaFunction processPurchase,
               binding::LuaFunction checkFailed, binding::LuaFunction checkSuccess) {
                WPayListener::Functions functions;
                // Each wrapper's template arguments repeat the parameter list of the matching
                // std::function in WPayListener::Functions. Changing a notification's signature
                // means changing both places.
                functions.onInitializeFailed =
                    detail::ScriptFunction<InitializationFailReason>(std::move(initializeFailed));
                functions.onInitialized =
                    detail::ScriptFunction<std::shared_ptr<IPayController>, std::shared_ptr<IPayExtension>>(
                        std::move(initialized));
                // The script function gets the reason, the message and the product id, in that
                // order.
                functions.onPurchaseFailed =
                    detail::ScriptFunction<PayFailReason, const std::string&, const std::string&>(
                        std::move(purchaseFailed));
                functions.processPurchase =
                    detail::ScriptFunction<const PayEventArgs&>(std::move(processPurchase));
                functions.onPayBeforeCheckFailed =
                    detail::ScriptFunction<const std::string&>(std::move(checkFailed));
                functions.onPayBeforeCheckSuccess =
                    detail::ScriptFunction<const std::string&>(std::move(checkSuccess));
                // The listener now owns the wrappers, so the script functions stay reachable
                // through it for as long as it lives.
                return WPayListener::Create(std::move(functions));
            })
        .Method("OnInitializeFailed", &WPayListener::OnInitializeFailed)
        .Method("OnPurchaseFailed", &WPayListener::OnPurchaseFailed)
        .Method("ProcessPurchase", &WPayListener::ProcessPurchase)
        .Method("OnPayBeforeCheckFailed", &WPayListener::OnPayBeforeCheckFailed)
        .Method("OnPayBeforeCheckSuccess", &WPayListener::OnPayBeforeCheckSuccess);
}

}  // namespace QV::NativeCore
