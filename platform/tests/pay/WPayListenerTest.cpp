/*
 * Checks that the Lua functions given to WPayListener.Create hear pay notifications raised from
 * script and from C++, and that a notification whose function is nil is dropped without an error.
 * The script makes the listener and raises four notifications on it; C++ then takes the same
 * object out of the Lua globals and raises two more. Both halves append to one global table,
 * heard, so its order is the order of the calls, and the test compares it as a whole at the end.
 */
#include "platform/pay/WPayListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

// A store that only keeps what it was asked.
class KeptController : public IPayController {
  public:
    // Fills the collection that the script later searches with GetProduct("gem").
    explicit KeptController(const ConfigurationBuilder& builder) {
        for (const auto& product : builder.Products()) products_.AddProduct(product);
    }
    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string& orderId, const std::string& productId) override {
        started.push_back(orderId + ":" + productId);
    }
    // Throws so that the script can show a C++ exception arriving in Lua as an error that pcall
    // catches, heard as "open false".
    void OpenStore() override { throw std::logic_error("The method or operation is not implemented."); }
    std::vector<std::string> started;

  private:
    ProductCollection products_;
};

TEST(WPayListenerTest, ScriptFunctionsHearTheirNotificationsAndMissingOnesAreDropped) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    ConfigurationBuilder builder;
    builder.AddProduct("gem", ProductType::Consumable, "s.gem", {}, "12.50", "");
    auto controller = std::make_shared<KeptController>(builder);
    std::shared_ptr<WPayListener> listener;
    try {
        env.DoString(R"(
            local N = QV.NativeCore
            heard = {}
            listener = N.WPayListener.Create(
                function(reason) heard[#heard + 1] = "initfail " .. reason end,
                function(controller, extension)
                    heard[#heard + 1] = "init " .. tostring(extension == nil)
                    local gem = controller.Products:GetProduct("gem")
                    heard[#heard + 1] = gem.ProductDefinition.StoreSpecificId
                    controller:StartPay("o-1", "gem")
                    local ok = pcall(controller.OpenStore, controller)
                    heard[#heard + 1] = "open " .. tostring(ok)
                end,
                function(reason, message, productId) heard[#heard + 1] = reason .. " " .. message .. " " .. productId end,
                function(args) heard[#heard + 1] = args.OrderId .. "/" .. args.ProductId end,
                nil, nil)
            local args = N.PayEventArgs()
            args.OrderId = "o-2"
            args.ProductId = "s.gem"
            listener:ProcessPurchase(args)
            listener:OnPurchaseFailed(N.PayFailReason.UserCancel, "", "gem")
            listener:OnPayBeforeCheckFailed("dropped")
            listener:OnInitializeFailed(1)
        )",
                     "pay");
        listener = env.Global().Get<std::shared_ptr<WPayListener>>("listener");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
    // A script error above only adds a failure, so the listener can still be null here and the
    // calls below must not run.
    ASSERT_NE(nullptr, listener);
    // The null extension reaches the script as nil, which gives "init true".
    listener->OnInitialized(controller, nullptr);
    listener->OnPayBeforeCheckSuccess("dropped too");
    const binding::LuaTable heard = env.Global().Get<binding::LuaTable>("heard");
    std::vector<std::string> texts;
    // Six entries are expected; reading two more shows as "<nil>" that the dropped notifications
    // added nothing.
    for (int64_t i = 1; i <= 8; ++i)
        texts.push_back(heard.Get<std::optional<std::string>>(i).value_or("<nil>"));
    EXPECT_EQ((std::vector<std::string>{"o-2/s.gem", "4  gem", "initfail 1", "init true", "s.gem",
                                        "open false", "<nil>", "<nil>"}),
              texts);
    EXPECT_EQ((std::vector<std::string>{"o-1:gem"}), controller->started);
}

}  // namespace
}  // namespace QV::NativeCore
