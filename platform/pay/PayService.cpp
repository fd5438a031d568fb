/*
 * Runs in-app purchases between the scripts, one active store and the pay server. WPay's static
 * functions check their input and pass it to the single PayService, which makes the store for the
 * builder's platform, initialises it and then updates it from a repeating routine. Paid but
 * ungranted orders are fetched over HTTP once both the store and the player are initialised, and
 * each goes to the listener's ProcessPurchase. Native replies come in through the two registrar
 * tables, which route them to static handlers. InitializeStore has to come before
 * InitializePlayer, because the player's identity is kept in the builder.
 */
#include "platform/pay/PayService.h"

#include <rapidjson/document.h>

#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/content/Application.h"
#include "engine/core/Build.h"
#include "engine/core/Describe.h"
#include "frame/events/ServiceTable.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtilityHttp.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/common/ReportRedactor.h"
#include "platform/pay/ApplePayController.h"
#include "platform/pay/DomesticChannelPayController.h"
#include "platform/pay/DummyPayController.h"
#include "platform/pay/GooglePayController.h"
#include "platform/sdk/Wsdk.h"
#include "platform/sdk/WsdkConfig.h"

namespace QV::NativeCore {

// The field names are the JSON keys the server receives, so renaming one changes the request.
// account and uid carry the builder's AccountId and RoleId as decimal text: 12 and 34 are sent as
// "12" and "34".
struct UnrewardedOrdersRequest {
    std::string package;
    std::string account;
    std::string uid;
};
QV_DESCRIBE(UnrewardedOrdersRequest, package, account, uid)

struct OrderInfo {
    // Each entry becomes one PayEventArgs, in this field order, for the listener.
    std::string order_id;
    std::string store_id;
};
QV_DESCRIBE(OrderInfo, order_id, store_id)

struct UnrewardedOrdersResponse {
    // Anything but 0 means the server refused the query; the orders are then ignored.
    int32_t err_no = 0;
    std::string req_id;
    std::vector<OrderInfo> orders;
};
QV_DESCRIBE(UnrewardedOrdersResponse, err_no, req_id, orders)

namespace {

constexpr const char* kTag = Log::WLogClient::TagPay;
constexpr const char* kJsonType = "application/json;charset=utf-8";

// The whole text has to be one decimal number that fits 64 bits: "1001" gives 1001 and "-5" gives
// -5, while "", "12a", "+12" and an overflowing number all give 0.
int64_t ParseId(const std::string& text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The table is a function-local static, so it is built on first use and is ready even for a
// SetStoreMaker call made during static initialisation. Platforms without an entry, such as
// WeChatMini, make CreatePayController throw until a maker is set for them.
std::map<PayPlatform, PayService::StoreMaker>& StoreMakers() {
    static std::map<PayPlatform, PayService::StoreMaker> makers = {
        // A new test store at every InitializeStore.
        {PayPlatform::Fake,
         [](PayService&) {
             auto store = std::make_shared<DummyPayController>();
             // One object is handed out twice, so store_ and controller_ share ownership of it and
             // see it through two interfaces.
             return PayService::StoreParts{store, store};
         }},
        {PayPlatform::GoogleStore,
         [](PayService&) {
             auto store = GooglePayController::Shared();
             return PayService::StoreParts{store, store};
         }},
        {PayPlatform::AppleStore,
         [](PayService&) {
             auto store = ApplePayController::Shared();
             return PayService::StoreParts{store, store};
         }},
        {PayPlatform::Domestic, [](PayService&) {
             auto store = DomesticChannelPayController::Shared();
             return PayService::StoreParts{store, store};
         }}};
    return makers;
}

// Never returns, which is why callers may use the builder or listener right after their check
// without an else branch. The report goes out before the throw, so it is made even if the caller
// swallows the exception.
[[noreturn]] void Refuse(const char* function, const std::string& text) {
    Log::WLogClient::ReportFatal(kTag, function, text);
    throw std::invalid_argument(text);
}

const QVFramework::ServiceRegistrar kPayServices({"QV.NativeCore.PayService",
                                                  {{QVFramework::ServiceKind::Callback,
                                                    "Pay_pay",
                                                    {"AndroidOnNativePay", &PayService::AndroidOnNativePay}},
                                                   {QVFramework::ServiceKind::Callback,
                                                    "Pay_beforeCheck",
                                                    {"PayBeforeCheckRsp",
                                                     &DomesticChannelPayController::PayBeforeCheckRsp}}}});

using GP = GooglePayController;
using QVFramework::ServiceKind;

// Asked at run time on every reply, so both stores' handlers are built into every platform.
// Whatever is not an iPhone player counts as Google's side.
bool OnIPhone() {
    return engine::Application::Platform() == engine::Application::kIPhonePlayer;
}

// The replies the App Store's functions share with Google Play reach its handlers on iOS, and Google's
// everywhere else: one set of handlers is connected per platform.
void ProductDetailsReply(const std::string& json) {
    if (OnIPhone())
        ApplePayController::OnProductsRetrieved(json);
    else
        GP::OnNativeQueryProductDetails(json);
}

void ConsumeReply(const std::string& json) {
    if (OnIPhone())
        ApplePayController::OnNativeFinishTransaction(json);
    else
        GP::OnNativeConsumeProduct(json);
}

// Unlike the two replies above, this one has no App Store handler and is dropped on iOS.
void PendingTransactionReply(const std::string& json) {
    if (!OnIPhone()) GP::OnNativeQueryPendingTransaction(json);
}

// Google's senders and the shared reply handlers; "Pay_pay" stays the router above.
const QVFramework::ServiceRegistrar kStoreServices(
    {"QV.NativeCore.GooglePayController",
     {{ServiceKind::Provider,
       "Pay_queryProductDetails",
       {"NativeQueryProductDetails", &GP::NativeQueryProductDetails}},
      {ServiceKind::Provider,
       "Pay_queryUncompleteTransaction",
       {"NativeQueryPendingTransaction", &GP::NativeQueryPendingTransaction}},
      {ServiceKind::Provider, "Pay_consumeProduct", {"NativeConsumeProduct", &GP::NativeConsumeProduct}},
      {ServiceKind::Callback,
       "Pay_queryProductDetails",
       {"OnNativeQueryProductDetails", &ProductDetailsReply}},
      {ServiceKind::Callback,
       "Pay_queryUncompleteTransaction",
       {"OnNativeQueryPendingTransaction", &PendingTransactionReply}},
      {ServiceKind::Callback, "Pay_consumeProduct", {"OnNativeConsumeProduct", &ConsumeReply}}}});

}  // namespace

// The arguments are usable only when this returns true: on an unknown group the price has already
// been written and platformInfo is empty. A product without a group is valid and leaves
// platformInfo empty.
bool PayService::PreparePurchase(const ConfigurationBuilder& builder, const Product& product,
                                 PurchaseArguments& arguments) {
    const ProductDefinition& definition = product.Definition;
    // Multiplying before the conversion keeps the decimals: 6.48 becomes 648, and 0.019 becomes
    // 1.9 and then 1. Converting first would turn 6.48 into 600.
    arguments.price = static_cast<int32_t>((definition.Price * engine::Decimal(100, 0)).ToLong());
    arguments.platformInfo.clear();
    if (definition.Group.empty()) return true;
    const std::vector<std::string>* group = builder.Group(definition.Group);
    if (!group) {
        Log::WLogClient::ReportError(kTag, "StartPay", "Invalid group name " + definition.Group);
        return false;
    }
    arguments.platformInfo = ProductDefinition::GetPlatformInfo(*group);
    return true;
}

// Uses Live() rather than Instance(), so a late native reply does not create a new service. With
// no store the cast works on a null pointer and yields null, so that reply is dropped as well.
void PayService::AndroidOnNativePay(const std::string& json) {
    PayService* live = Live();
    if (!live) return;
    if (auto* callback = dynamic_cast<IPayNativeCallback*>(live->store_.get())) callback->OnNativePay(json);
}

// Only later InitializeStore calls see the change; a store already active stays. Passing the
// returned maker back in restores the previous state, and if there was none the returned empty
// maker removes the entry again.
PayService::StoreMaker PayService::SetStoreMaker(PayPlatform platform, StoreMaker maker) {
    StoreMaker old;
    if (const auto found = StoreMakers().find(platform); found != StoreMakers().end()) {
        old = std::move(found->second);
        StoreMakers().erase(found);
    }
    if (maker) StoreMakers()[platform] = std::move(maker);
    return old;
}

void PayService::OnCreate() {
    PersistentComponent::OnCreate();
    // Has to exist before the first tick: a query sent with a null token would have its reply
    // taken for a stale one, and queryRunning_ would stay true.
    queryToken_ = std::make_shared<int>(0);
    StartRoutine(Tick(this));
}

// The routines and the order query's callback hold a raw pointer to this object. Stopping the
// routines and dropping the token keeps both from touching it after destruction.
void PayService::OnDestroy() {
    StopAllRoutines();
    queryToken_.reset();
    PersistentComponent::OnDestroy();
}

// Updates first and waits afterwards, so a new service does not lose half a second. The loop has
// no exit of its own; it ends when OnDestroy or Reset stops the routines.
engine::Routine PayService::Tick(PayService* self) {
    for (;;) {
        self->UpdatePayController();
        co_await engine::WaitSeconds{0.5};
    }
}

void PayService::OnPause(bool paused) {
    if (!store_) return;
    if (paused)
        store_->PauseStore();
    else
        store_->ResumeStore();
}

void PayService::SetPayServerUrl(const std::optional<std::string>& url) {
    if (!url || url->empty()) throw std::invalid_argument("Invalid pay server url");
    payServerUrl_ = *url;
    // Request paths are appended with their own leading "/", as in "/reward_order". Only one slash
    // is removed, so "host//" becomes "host/".
    if (payServerUrl_.back() == '/') payServerUrl_.pop_back();
}

// Returns complete parts or throws, so InitializeStore can use the store without a null check.
// Only a value outside the enum's range is also reported as fatal; the other failures just throw.
PayService::StoreParts PayService::CreatePayController(PayPlatform platform) {
    const int value = static_cast<int>(platform);
    // MiniProgram is the upper bound, so an enumerator placed after it is refused here until the
    // bound is moved.
    if (value < 0 || value > static_cast<int>(PayPlatform::MiniProgram)) {
        Log::WLogClient::ReportFatal(kTag, "CreatePayController",
                                     "CreatePayController: Invalid PayPlatform " + std::to_string(value));
        throw std::logic_error("Invalid PayPlatform " + std::to_string(value));
    }
    // The mobile client has no Windows channel manager.
    if (platform == PayPlatform::WindowsStore) throw std::logic_error("Only support windows standlone");
    const auto maker = StoreMakers().find(platform);
    if (maker == StoreMakers().end())
        throw std::runtime_error("No store for PayPlatform " + std::to_string(value));
    StoreParts parts = maker->second(*this);
    // Makers can be replaced from outside, so a result with either half missing is treated like a
    // missing maker.
    if (!parts.store || !parts.controller)
        throw std::runtime_error("No store for PayPlatform " + std::to_string(value));
    return parts;
}

// The builder must not be null; WPay::InitializeStore checks that. If making the store throws, the
// new listener and builder stay in place with no store, a state that the tick, OnPause and
// InitializePlayer all test for.
void PayService::InitializeStore(std::shared_ptr<IPayListener> listener,
                                 std::shared_ptr<ConfigurationBuilder> builder) {
    listener_ = std::move(listener);
    builder_ = std::move(builder);
    store_.reset();
    controller_.reset();
    queryProductDetails_.reset();
    queryPending_ = false;
    StoreParts parts = CreatePayController(builder_->GetPayPlatform());
    store_ = std::move(parts.store);
    controller_ = std::move(parts.controller);
    store_->Initialize(*this);
    // Null for a store without a product query; both places that run the query then skip it.
    queryProductDetails_ = std::dynamic_pointer_cast<IQueryProductDetails>(store_);
    // The store and the native SDK may become ready in either order, and the query runs once both
    // are. If the store comes first, queryPending_ is set and QueryProductDetails() runs the query
    // later; if the SDK comes first, it runs here.
    if (nativeStarted_) {
        if (queryProductDetails_) queryProductDetails_->QueryProductDetails();
    } else {
        queryPending_ = true;
    }
    // Reopens the order query, which a success or three failures under the previous configuration
    // had closed.
    queryUnrewardedOrderCount_ = 0;
}

void PayService::QueryProductDetails() {
    // Stays set until Reset, so every store configured later queries its products at once.
    nativeStarted_ = true;
    if (!queryPending_) return;
    // Cleared before the call, so a second start signal does not repeat the query.
    queryPending_ = false;
    if (queryProductDetails_) queryProductDetails_->QueryProductDetails();
}

void PayService::InitializePlayer(const std::string& serverId, int64_t accountId, int64_t roleId) {
    if (!builder_ || !store_) {
        QV::QVLog::Log("WPay did not active,ignore setup Wpay player info");
        return;
    }
    // The store's InitializePlayer takes no arguments, so the identity has to be in the builder
    // before it is called. A new builder brings its own values, so this must be called again after
    // each new configuration.
    builder_->RoleId = roleId;
    builder_->ServerId = serverId;
    builder_->AccountId = accountId;
    store_->InitializePlayer();
}

void PayService::UpdatePayController() {
    // The store goes first, so a store that finishes initialising in this update can have its
    // orders queried in the same tick.
    if (store_) store_->UpdateStore();
    TryQueryUnrewardedOrders();
}

// Called on every tick, and the conditions decide whether anything is sent: one query at a time,
// and none after the count reaches QueryRetryCount. A failed request is therefore tried again on a
// following tick without a timer of its own.
void PayService::TryQueryUnrewardedOrders() {
    if (!builder_ || builder_->QueryUnrewardedOrdersDisabled() || queryRunning_ ||
        queryUnrewardedOrderCount_ >= QueryRetryCount || !store_ || !store_->IsInitialize() ||
        !store_->IsInitializePlayer())
        return;
    Log::WLogClient::ReportInfo(kTag, "TryQueryUnrewardedOrders", "Start TryQueryUnrewardedOrders");
    const UnrewardedOrdersRequest request{Wsdk::GetWsdkId(), std::to_string(builder_->AccountId),
                                          std::to_string(builder_->RoleId)};
    const std::string json = QVFramework::QVUtility::Json::ToJson(request);
    // Set before sending, because a reply delivered inside SendRequest would clear it first and a
    // later assignment would block every further query.
    queryRunning_ = true;
    // The callback holds the token weakly; a shared copy would keep it alive, and the expiry test
    // could never succeed.
    std::weak_ptr<int> token = queryToken_;
    const auto sent = QVFramework::QVUtility::Http::SendRequest(
        QVFramework::HTTPMethods::Post, payServerUrl_ + "/reward_order", std::string_view(), json,
        [this, token](int code, const std::string& text, const std::string& message) {
            if (token.expired()) return;  // the service was reset or destroyed
            OnUnrewardedOrders(code, text, message);
        });
    // Without an HTTP front end nothing was sent and no reply will come.
    if (!sent) OnUnrewardedOrders(-1, "", "no request sent");
}

// Only transport failures are retried: codes other than 0 take the count from 0 to 1, 2 and 3, and
// at 3 the query stops until InitializeStore or Reset sets it back to 0.
void PayService::OnUnrewardedOrders(int code, const std::string& text, const std::string& message) {
    queryRunning_ = false;
    if (code != 0) {
        ++queryUnrewardedOrderCount_;
        Log::WLogClient::ReportError(
            kTag, "TryQueryUnrewardedOrders",
            "TryQueryUnrewardedOrders with status code " + std::to_string(code) + " message " + message);
        return;
    }
    // Any delivered reply closes the query, even one that turns out unreadable or refused below.
    // It is set before the listeners run, so a new configuration started from ProcessPurchase can
    // set it back to 0 and keep that value.
    queryUnrewardedOrderCount_ = QueryRetryCount;
    UnrewardedOrdersResponse response;
    // Needed besides err_no: after a parse exception the response still has err_no 0 and would
    // pass for a success without orders.
    bool readable = true;
    try {
        response = QVFramework::QVUtility::Json::ToObject<UnrewardedOrdersResponse>(text);
    } catch (const std::exception&) {
        readable = false;
    }
    if (!readable || response.err_no != 0) {
        Log::WLogClient::ReportError(
            kTag, "TryQueryUnrewardedOrders",
            "TryQueryUnrewardedOrders failed with result " + ReportRedactor::Redact(text));
        return;
    }
    Log::WLogClient::ReportInfo(
        kTag, "TryQueryUnrewardedOrders",
        "TryQueryUnrewardedOrders success with result " + ReportRedactor::Redact(text));
    // Iterates over a local response, so a listener that reconfigures the service does not disturb
    // the list. The listener is read again for each order, so the remaining orders go to the new
    // one.
    for (const OrderInfo& order : response.orders) {
        // A listener may start a new configuration from inside ProcessPurchase: hold this one.
        const std::shared_ptr<IPayListener> listener = listener_;
        if (listener) listener->ProcessPurchase(PayEventArgs{order.order_id, order.store_id});
    }
}

void PayService::HttpPost(const std::string& url, const std::string& json, PostComplete postComplete,
                          PostComplete /*postError*/) {
    if (json.empty() || postRunning_) return;
    // Taken before the routine starts, since the routine is what releases it.
    postRunning_ = true;
    // A refused address still goes through the routine, so the caller gets its failure through
    // postComplete, as with a network error, and not from inside this call.
    const bool allowed = PlatformSettings::UrlAllowed(url);
    engine::WebRequest request;
    if (allowed) {
        request = engine::WebRequest::Post(url, json, kJsonType);
        request.SetRequestHeader("Content-Type", kJsonType);
        request.SetChunkedTransfer(true);
        request.SetTimeoutSeconds(kPostTimeoutSeconds);
    }
    StartRoutine(PostRoutine(this, allowed, std::move(request), std::move(postComplete)));
}

// The request and the callback are taken by value, so they live in the coroutine's frame across
// the waits; references to HttpPost's locals would dangle.
engine::Routine PayService::PostRoutine(PayService* self, bool allowed, engine::WebRequest request,
                                        PostComplete complete) {
    engine::WebResponse refused;
    if (!allowed) {
        co_await engine::NextFrame{};
        refused.result = engine::WebResult::ConnectionError;
        refused.error = "plain http refused";
    } else {
        request.Send();
        co_await request;
    }
    // A refused request was never sent, so IsSent() tells the two branches apart and selects the
    // prepared error.
    const engine::WebResponse response = request.IsSent() ? request.Response() : refused;
    // Released before the callback, so that postComplete can start the next POST itself; otherwise
    // HttpPost would silently ignore it.
    self->postRunning_ = false;
    if (complete) complete(response);
}

// Uses nothing of the service, but once started through StartTimeoutTask it belongs to the
// service's routines: Reset or destruction during the wait ends it without running action.
engine::Routine PayService::CreateTimeoutTask(float seconds, std::function<void()> action) {
    co_await engine::WaitRealSeconds{seconds};
    if (action) action();
}

void PayService::AddNativeMessageHandle(const std::string& name,
                                        std::function<void(const std::string&)> handler) {
    // emplace keeps an existing entry, so a second handler for the same name is ignored until the
    // first is removed.
    nativeHandlers_.emplace(name, std::move(handler));
}

// argsJson is a string that itself holds JSON text, and the handler gets that text undecoded; a
// nested object in its place counts as "". Text that does not parse leaves the document null, so
// method stays empty and is looked up like any other name.
void PayService::NativeNotifyCallback(const std::string& jsonArgs) {
    rapidjson::Document document;
    document.Parse(jsonArgs.data(), jsonArgs.size());
    std::string method;
    std::string args;
    if (document.IsObject()) {
        if (document.HasMember("method") && document["method"].IsString())
            method = document["method"].GetString();
        if (document.HasMember("argsJson") && document["argsJson"].IsString())
            args = document["argsJson"].GetString();
    }
    const auto handler = nativeHandlers_.find(method);
    // An empty std::function can be registered, and calling it would throw, so it is handled like
    // an unknown method.
    if (handler == nativeHandlers_.end() || !handler->second) {
        QV::QVLog::LogWarning("Invalid method : " + method + ", args : " + ReportRedactor::Redact(args));
        return;
    }
    handler->second(args);
}

void PayService::Reset() {
    // Comes first, so no routine runs against half-cleared state. A stopped PostRoutine can no
    // longer release postRunning_, which is why the next line does it.
    StopAllRoutines();
    postRunning_ = false;
    listener_.reset();
    antiAddictionListener_.reset();
    store_.reset();
    controller_.reset();
    builder_.reset();
    nativeHandlers_.clear();
    payServerUrl_.clear();
    queryUnrewardedOrderCount_ = 0;
    // Cleared by hand, because the reply of a query still under way finds its token expired and
    // returns before it could do so.
    queryRunning_ = false;
    nativeStarted_ = false;
    queryPending_ = false;
    queryProductDetails_.reset();
    queryToken_ = std::make_shared<int>(0);
    // The tick was stopped with the other routines, so the service needs a new one to go on
    // working.
    StartRoutine(Tick(this));
}

// All checks run before the service is touched, so a refused call leaves the current configuration
// as it was. Developer builds skip the platform checks.
void WPay::InitializeStore(std::shared_ptr<IPayListener> payListener,
                           std::shared_ptr<ConfigurationBuilder> builder) {
    if (!builder || builder->Products().empty()) Refuse("InitializeStore", "Products can't is empty.");
    if (!payListener) Refuse("InitializeStore", "payListener can't is null.");
    if (!engine::Build::IsDeveloper()) {
        // A release build takes no store it was not told, and the test store grants on its own say-so.
        if (!builder->PayPlatformSet()) Refuse("InitializeStore", "PayPlatform is not set");
        const auto& info = Wsdk::WsdkInfo();
        // Missing SDK information counts as not being Sandbox, so the test store is refused then
        // too.
        if (builder->GetPayPlatform() == PayPlatform::Fake &&
            (!info || info->environment != WsdkEnvironment::Sandbox))
            Refuse("InitializeStore", "Fake store is only for sandbox");
    }
    PayService::Instance().InitializeStore(std::move(payListener), std::move(builder));
}

void WPay::InitializePayCheck(std::shared_ptr<IPayAntiAddictionListener> antiListener) {
    PayService::Instance().InitializePayCheck(std::move(antiListener));
}

// The userId of roleInfo becomes the RoleId. An empty sid throws before anything is stored,
// whereas a malformed id does not fail: accountId "x1" is stored as 0.
void WPay::WPayPlayerInit(const RoleInfo& roleInfo) {
    if (roleInfo.sid.empty()) throw std::invalid_argument("ServerId can't is empty.");
    PayService::Instance().InitializePlayer(roleInfo.sid, ParseId(roleInfo.accountId),
                                            ParseId(roleInfo.userId));
}

// An empty result does not prove that nothing is configured, because Domestic has an empty name as
// well.
std::string WPay::GetPayPlatformName() {
    const auto& builder = PayService::Instance().Builder();
    return builder ? GetPayPlatformName(builder->GetPayPlatform()) : std::string();
}

// Tests only for a builder, so before WPayPlayerInit it returns whatever value the builder came
// with.
int64_t WPay::AccountId() {
    const auto& builder = PayService::Instance().Builder();
    if (!builder) throw std::logic_error("WPay did not active");
    return builder->AccountId;
}

int64_t WPay::RoleId() {
    const auto& builder = PayService::Instance().Builder();
    if (!builder) throw std::logic_error("WPay did not active");
    return builder->RoleId;
}

std::string WPay::GetPayPlatformName(PayPlatform platform) {
    // There is no default label, so compilers that check enum switches can point out a new
    // platform without a name; a value outside the enum reaches the throw below.
    switch (platform) {
        case PayPlatform::Fake:
            return "fake";
        case PayPlatform::GoogleStore:
            return "google_play";
        case PayPlatform::AppleStore:
            return "ios";
        case PayPlatform::Domestic:
            return "";
        case PayPlatform::WindowsStore:
            return "windows";
        case PayPlatform::WeChatMini:
            return "wechat_game";
        case PayPlatform::MiniProgram:
            return "mini_program";
    }
    throw std::logic_error("Invalid Platform type.");
}

std::string WPay::GetPayNameWithPlatform(ProductType type) {
    // Every type other than Subscription is treated as a one-time product.
    return type == ProductType::Subscription ? PayType_Subs : PayType_InApp;
}

std::string WPay::GetPayNameWithPlatform(const Product& product) {
    return GetPayNameWithPlatform(product.Definition.Type);
}

}  // namespace QV::NativeCore
