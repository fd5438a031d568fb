/*
 * Plays the native SDK in-process: it registers fake classes and an activity with the native
 * bridge, answers the client's calls, and keeps a record of them. An answer is looked up in
 * layers: what was scripted, then the store model in use, then a built-in default. Synchronous
 * calls return at once, while replies to callback calls are queued and leave from the SDK thread
 * at a later frame start. The fakes share one Core, guarded by one mutex, which is not recursive:
 * Core's methods take it themselves, so a caller must not hold it. Install makes the fakes
 * reachable, and the destructor undoes that before it joins the threads.
 */
#include "platform/standin/SdkStandIn.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/Application.h"
#include "engine/native/Internet.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeMessages.h"
#include "engine/native/NativeObject.h"
#include "engine/native/NativeProxy.h"
#include "engine/native/NativeThread.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventCallback.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/device/DeviceUtility.h"
#include "platform/device/QVGameActivityUtil.h"
#include "platform/pay/StoreReplies.h"
#include "platform/standin/StandInScript.h"

namespace standin {

namespace {

using engine::NativeArgs;
using engine::NativeValue;

// The target under which calls on the activity are recorded. Calls on the other fakes are recorded
// under their class name.
constexpr const char* kActivityTarget = "activity";

// The log interface the client's proxy must implement.
constexpr const char* kLogClientInterface = "com.qv.wlibrary.model.wlog.IWLogClient";
// setMessageObserver refuses a proxy that implements any other interface.
constexpr const char* kWebViewMessageInterface = "com.qv.wsdk.function.webview.interfaces.IWebViewMessage";

// What the SDK answers synchronously when nothing is scripted.
const std::map<std::string, std::string>& DefaultCallFuncAnswers() {
    // Built on first use and never freed, so a call from another thread during program exit still
    // finds it.
    static const auto* answers = new std::map<std::string, std::string>{
        {"Event_getChannelId", "sample"},
        {"Utils_isEmulator", "false"},
        {"Utils_netSignal", R"({"signalStrength":4,"downBandWith":100,"upBandWith":50})"},
    };
    return *answers;
}

// Gives the free or the total bytes of the file system that holds the path in the first argument.
// A missing path and a path that cannot be examined both give 0.
int64_t SpaceOf(const NativeArgs& args, bool available) {
    const std::string* path = engine::NativeTextArg(args, 0);
    if (path == nullptr) return 0;
    std::error_code error;
    // The form with an error code does not throw, so a bad path from the client ends as 0 and not
    // as an exception.
    const std::filesystem::space_info space = std::filesystem::space(*path, error);
    if (error) return 0;
    return static_cast<int64_t>(available ? space.available : space.capacity);
}

// The device class's methods and what a headless host answers when nothing is scripted.
const std::map<std::string, std::function<NativeValue(const NativeArgs&)>>& DeviceDefaults() {
    using Fact = std::function<NativeValue(const NativeArgs&)>;
    auto none = [](const NativeArgs&) { return NativeValue{}; };
    // The pointer is kept, not the text, so it must point to something that outlives the map, as
    // the literals below do.
    auto text = [](const char* value) {
        return [value](const NativeArgs&) { return NativeValue{std::string(value)}; };
    };
    // This map also decides which device methods exist: Install registers its keys, SetDeviceFact
    // accepts no others, and DeviceFact looks the method up without a check. A new device method
    // therefore has to be entered here first, even when it answers nothing.
    static const auto* facts = new std::map<std::string, Fact>{
        {"getGoogleAdvertisingID", none},
        {"getAndroidId", none},
        {"getAppflyerID", none},
        {"getAppflyerADID", none},
        {"getDeviceModel", text("qvclient")},
        {"getDeviceName", text("headless")},
        {"getGoogleDeviceToken", none},
        {"getIDfv", none},
        {"getIMEI", none},
        {"getSystemLanguage", text("en")},
        {"getMacAddress", none},
        {"getNetworkType",
         [](const NativeArgs&) {
             return NativeValue{static_cast<int32_t>(engine::Internet::Reachability())};
         }},
        {"getOS", text("linux")},
        {"getOAId", none},
        {"getPlatFrom", text("linux")},
        {"getDeviceIP", none},
        {"getResolution", none},
        {"getAppVersionName", [](const NativeArgs&) { return NativeValue{engine::Application::Version()}; }},
        {"getNetOperator", none},
        {"getCountry", none},
        {"getTotalSpace", [](const NativeArgs& args) { return NativeValue{SpaceOf(args, false)}; }},
        {"getAvaiableSpace", [](const NativeArgs& args) { return NativeValue{SpaceOf(args, true)}; }},
        {"nativeActivityStartFlag", [](const NativeArgs&) { return NativeValue{int32_t{0}}; }},
        {"setContentToClipboard", none},    // the stand-in keeps the text
        {"getContentFromClipboard", none},  // and gives it back
        {"getShuMeiVelvaneID", none},
    };
    return *facts;
}

// The notifications that client code handles: sent under name + "Callback".
const std::set<std::string>& ClientHandledNotifications() {
    using QV::NativeCore::EventCallback;
    static const auto* names = new std::set<std::string>{
        EventCallback::OnNativeCloseSocial,           EventCallback::OnNativeHasSocialNews,
        EventCallback::OnNativeCloseCustomer,         EventCallback::OnNativeHasCustomerNews,
        EventCallback::OnNativeRequestIOSAttComplete, EventCallback::ApplePay::OnProductPurchaseDeferred,
        EventCallback::ApplePay::OnNativePay,         EventCallback::ApplePay::OnTransactionsRestored,
    };
    return *names;
}

// Turns a scripted error into the exception that the client sees as thrown by the native side.
[[noreturn]] void Throw(const NativeError& error) {
    throw engine::NativeException(error.className, error.message);
}

// An argument that is absent or not a text comes back as an empty text, so callers that must tell
// these apart use NativeTextArg directly.
std::string TextArg(const NativeArgs& args, size_t index) {
    const std::string* text = engine::NativeTextArg(args, index);
    return text != nullptr ? *text : std::string();
}

// What the SDK answers asynchronously when nothing is scripted, besides init: the domestic channel's
// spending check allows every amount (the native side decides; a host has no rules of its own), its data
// the request it was asked.
std::optional<Reply> DefaultReply(const std::string& function, const NativeArgs& args) {
    // Argument 0 of callFuncWithCallback is the function name and argument 1 its request text,
    // which goes back unchanged as the data.
    if (function == "Pay_beforeCheck") return Reply(0, TextArg(args, 1), std::string());
    return std::nullopt;
}

std::string Write(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Gives an empty text when the value is no object, the key is absent or its value is not a string.
// The store models can thus read from arguments that did not parse.
std::string TextMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return "";
    const auto found = object.FindMember(key);
    return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : "";
}

// Google billing's books: its products and the purchases not yet consumed.
struct GoogleBilling {
    // The token is also part of the record's text; it is kept apart so that consuming can find the
    // purchase without parsing.
    struct Purchase {
        std::string token;
        bool subscription = false;
        std::string record;  // the purchase's JSON text
    };
    std::vector<GoogleProduct> products;
    std::vector<Purchase> pending;
    // Counts the purchases made and does not go down when one is consumed, so a token is not given
    // out twice by the same books.
    int made = 0;

    std::string AddPurchase(const std::string& storeId, const std::string& orderId, bool subscription) {
        const int n = ++made;
        rapidjson::Document record(rapidjson::kObjectType);
        auto& a = record.GetAllocator();
        const std::string token = "gp-token-" + std::to_string(n);
        record.AddMember("orderId", rapidjson::Value(("GPA.0000-" + std::to_string(n)).c_str(), a), a);
        record.AddMember("productId", rapidjson::Value(storeId.c_str(), a), a);
        record.AddMember("purchaseTime", int64_t{1700000000000} + n, a);
        record.AddMember("purchaseToken", rapidjson::Value(token.c_str(), a), a);
        record.AddMember("acknowledged", false, a);
        record.AddMember("purchaseState", 0, a);
        record.AddMember("obfuscatedProfileId", rapidjson::Value(orderId.c_str(), a), a);
        record.AddMember("subsChange", 0, a);
        pending.push_back({token, subscription, Write(record)});
        return token;
    }

    // Answers one billing call from the books. No value means that the function is not modelled,
    // and Core::Answer then goes on to the default reply.
    std::optional<Reply> Answer(const std::string& function, const std::string& argument) {
        rapidjson::Document args;
        args.Parse(argument.data(), argument.size());
        if (function == "Pay_queryProductDetails") {
            rapidjson::Document data(rapidjson::kObjectType);
            auto& a = data.GetAllocator();
            rapidjson::Value list(rapidjson::kArrayType);
            const rapidjson::Value* asked = QV::NativeCore::detail::MemberOf(args, "products");
            if (asked && asked->IsArray()) {
                // The answer follows the order of the ids asked for. An id that is not among the
                // products is left out without an error.
                for (const auto& id : asked->GetArray()) {
                    for (const GoogleProduct& p : products) {
                        if (!id.IsString() || p.storeId != id.GetString()) continue;
                        rapidjson::Document detail(rapidjson::kObjectType);
                        auto& d = detail.GetAllocator();
                        detail.AddMember("productId", rapidjson::Value(p.storeId.c_str(), d), d);
                        detail.AddMember("title", rapidjson::Value(p.title.c_str(), d), d);
                        detail.AddMember("description", rapidjson::Value(p.description.c_str(), d), d);
                        detail.AddMember("price", rapidjson::Value(p.price.c_str(), d), d);
                        detail.AddMember("price_amount_micros", p.priceAmountMicros, d);
                        detail.AddMember("price_currency_code", rapidjson::Value(p.currency.c_str(), d), d);
                        // Each product goes into the list as a JSON text, not as an object, so the
                        // receiver has to parse once more. The App Store model below uses nested
                        // objects instead.
                        list.PushBack(rapidjson::Value(Write(detail).c_str(), a), a);
                    }
                }
            }
            data.AddMember("products", list, a);
            return Reply(0, Write(data), std::string());
        }
        if (function == "Pay_pay") {
            const rapidjson::Value* type = QV::NativeCore::detail::MemberOf(args, "product_type");
            // Only the integer 2 marks a subscription; a missing type or one of another kind makes
            // an in-app purchase.
            const bool subscription = type && type->IsInt() && type->GetInt() == 2;
            AddPurchase(TextMember(args, "store_product_id"), TextMember(args, "order_id"), subscription);
            // AddPurchase has just appended the purchase, so the last entry is the new one. It
            // stays pending until Pay_consumeProduct names its token.
            return Reply(0, pending.back().record, std::string());
        }
        if (function == "Pay_queryUncompleteTransaction") {
            rapidjson::Document data(rapidjson::kObjectType);
            auto& a = data.GetAllocator();
            rapidjson::Value inapp(rapidjson::kArrayType);
            rapidjson::Value subs(rapidjson::kArrayType);
            // The records are already JSON texts and go into one of the two lists as strings. Both
            // lists are written even when empty.
            for (const Purchase& p : pending)
                (p.subscription ? subs : inapp).PushBack(rapidjson::Value(p.record.c_str(), a), a);
            rapidjson::Value lists(rapidjson::kObjectType);
            lists.AddMember("inapp", inapp, a);
            lists.AddMember("subs", subs, a);
            data.AddMember("unCompleteArray", lists, a);
            return Reply(0, Write(data), std::string());
        }
        if (function == "Pay_consumeProduct") {
            const std::string token = TextMember(args, "purchaseToken");
            const auto found = std::find_if(pending.begin(), pending.end(),
                                            [&](const Purchase& p) { return p.token == token; });
            // Consuming the same token a second time ends here as well, because the first time
            // removed the purchase.
            if (token.empty() || found == pending.end())
                return Reply(-1, std::string(), std::string("no such purchase"));
            pending.erase(found);
            // A successful consume sends the request text back as its data.
            return Reply(0, argument, std::string());
        }
        return std::nullopt;
    }
};

// The App Store's books: its products, the native queue and what was finished or kept for a retry.
struct AppStoreModel {
    std::vector<AppleProduct> products;
    // Transactions that the client has not fetched yet, oldest first.
    std::vector<std::pair<std::string, std::string>> queue;  // transaction id, its JSON text
    // Fetched by the client but not yet removed. A transaction moves from the queue to here, and
    // from here either out of the books or into `cached`.
    std::vector<std::pair<std::string, std::string>> handedOut;
    // Removed with the wish to retry; they return to the queue on
    // Pay_retryVerifyCacheRemovePendingTransactions.
    std::vector<std::pair<std::string, std::string>> cached;
    std::vector<std::string> finished;
    int made = 0;

    // Puts a transaction at the end of the queue. The first has the id ios-tx-1 and the time
    // 1700000001. Here "orderId" is the caller's own, unlike in the Google model.
    std::string AddTransaction(const std::string& storeId, const std::string& orderId) {
        const int n = ++made;
        const std::string id = "ios-tx-" + std::to_string(n);
        rapidjson::Document record(rapidjson::kObjectType);
        auto& a = record.GetAllocator();
        record.AddMember("orderId", rapidjson::Value(orderId.c_str(), a), a);
        record.AddMember("transactionState", 1, a);
        record.AddMember("purchaseTime", int64_t{1700000000} + n, a);
        record.AddMember("transactionId", rapidjson::Value(id.c_str(), a), a);
        record.AddMember("productId", rapidjson::Value(storeId.c_str(), a), a);
        queue.emplace_back(id, Write(record));
        return id;
    }

    // A reply that is never sent. It differs from returning no value: the function counts as
    // answered, so Core::Answer does not go on to the default reply, yet nothing is queued.
    static Reply Unanswered() { return Reply(0).Answered(Reply::Times::Never); }

    std::optional<Reply> Answer(const std::string& function, const std::string& argument) {
        rapidjson::Document args;
        args.Parse(argument.data(), argument.size());
        if (function == "Pay_queryProductDetails") {
            rapidjson::Document data(rapidjson::kObjectType);
            auto& a = data.GetAllocator();
            rapidjson::Value list(rapidjson::kArrayType);
            // The ids in the request are not looked at; the whole product list goes out.
            for (const AppleProduct& p : products) {
                rapidjson::Value metadata(rapidjson::kObjectType);
                metadata.AddMember("localizedPrice", p.price, a);
                metadata.AddMember("isoCurrencyCode", rapidjson::Value(p.currency.c_str(), a), a);
                metadata.AddMember("localizedPriceString", rapidjson::Value(p.priceString.c_str(), a), a);
                metadata.AddMember("localizedTitle", rapidjson::Value(p.title.c_str(), a), a);
                metadata.AddMember("localizedDescription", rapidjson::Value(p.description.c_str(), a), a);
                rapidjson::Value info(rapidjson::kObjectType);
                info.AddMember("storeSpecificId", rapidjson::Value(p.storeId.c_str(), a), a);
                info.AddMember("metadata", metadata, a);
                // AddMember and PushBack move the value out of their argument, which is why
                // `metadata` and `info` are made anew for each product.
                list.PushBack(info, a);
            }
            data.AddMember("products", list, a);
            return Reply(0, Write(data), std::string());
        }
        if (function == "Pay_pay") {
            const std::string storeId = TextMember(args, "store_product_id");
            // The reply names only the product. The transaction itself waits in the queue until
            // the client fetches it with Pay_dequeuePendingTransactionItem.
            AddTransaction(storeId, TextMember(args, "order_id"));
            return Reply(0, "{\"productId\":\"" + storeId + "\"}", std::string());
        }
        if (function == "Pay_consumeProduct") {
            const rapidjson::Value* quiet = QV::NativeCore::detail::MemberOf(args, "noCallback");
            // Noted before "noCallback" is looked at, so a silent consume shows in the books too.
            // The id is not compared with the queue or with the transactions handed out.
            finished.push_back(TextMember(args, "purchaseToken"));
            if (quiet && quiet->IsBool() && quiet->GetBool()) return Unanswered();
            return Reply(0, argument, std::string());
        }
        if (function == "Pay_removePendingTransactionItem") {
            const std::string id = TextMember(args, "transactionId");
            const rapidjson::Value* cache = QV::NativeCore::detail::MemberOf(args, "isCacheForRetry");
            const bool keep = cache && cache->IsBool() && cache->GetBool();
            // Only a transaction already handed out can be removed; one still in the queue, or an
            // unknown id, is left alone without an error.
            for (auto it = handedOut.begin(); it != handedOut.end(); ++it) {
                if (it->first != id) continue;
                // The copy has to be made before the erase, which ends the entry.
                if (keep) cached.push_back(*it);
                handedOut.erase(it);
                break;
            }
            return Unanswered();
        }
        if (function == "Pay_retryVerifyCacheRemovePendingTransactions") {
            // The kept transactions go behind those already queued, in the order in which they
            // were kept. The list is cleared afterwards because its entries have been moved from.
            for (auto& entry : cached) queue.push_back(std::move(entry));
            cached.clear();
            return Unanswered();
        }
        if (function == "Pay_showHud" || function == "Pay_hideHud") return Unanswered();
        return std::nullopt;
    }

    // The synchronous calls of the store. No value sends CallFunc on to its built-in answers.
    std::optional<std::string> Call(const std::string& function) {
        if (function == "Pay_checkPendingTransactionsCount")
            return "{\"count\":" + std::to_string(queue.size()) + "}";
        if (function == "Pay_dequeuePendingTransactionItem") {
            // An empty queue is still an answer, an empty text, and not the missing value that
            // would mean an unknown function.
            if (queue.empty()) return std::string();
            // Copied before the front is erased; the text returned is then that of the copy, the
            // last entry handed out.
            handedOut.push_back(queue.front());
            queue.erase(queue.begin());
            return handedOut.back().second;
        }
        if (function == "Pay_getAppReceipt") return std::string("ios-receipt");
        return std::nullopt;
    }
};

}  // namespace

std::string CallRecord::Text(size_t index) const {
    return TextArg(args, index);
}

// Everything the fakes share. The fakes hold it weakly: once the stand-in is gone they refuse.
class SdkStandIn::Core : public std::enable_shared_from_this<Core> {
  public:
    // A reply waiting for its frame: the receiving object, the finished message text and the
    // number of frame starts still to let pass.
    struct Pending {
        std::string object;
        std::string envelope;
        int framesLeft;
    };

    Core()
        : sdk_(std::make_unique<engine::NativeThread>("WsdkStandIn")),
          ui_(std::make_unique<engine::NativeThread>("StandInUi")),
          webView_(std::make_unique<engine::NativeThread>("StandInWebView")) {}

    // The stand-in's methods run through here: the core when it still answers, else the fake refuses.
    static std::shared_ptr<Core> Alive(const std::weak_ptr<Core>& weak) {
        std::shared_ptr<Core> core = weak.lock();
        if (core == nullptr || core->Finished())
            throw engine::NativeException("java.lang.IllegalStateException", "the SDK stand-in is shut down");
        return core;
    }

    bool Finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // Has to run on the thread that made the call, since it notes that thread's id, whether it is
    // attached to the bridge and whether it is the UI thread. It takes mutex_ itself, so it must
    // not be called with the lock held.
    void Record(std::string target, std::string method, const NativeArgs& args) {
        CallRecord call{std::move(target),
                        std::move(method),
                        args,
                        std::this_thread::get_id(),
                        engine::NativeBridge::IsCurrentThreadAttached(),
                        ui_ != nullptr && ui_->IsCurrent()};
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Gives a copy, so the caller can use it after the lock is released while a test changes the
    // scripted replies.
    std::optional<Reply> ReplyFor(const std::string& function) const {
        std::lock_guard lock(mutex_);
        const auto it = replies_.find(function);
        if (it == replies_.end()) return std::nullopt;
        return it->second;
    }

    // An entry point: recorded, a scripted throw thrown, a reply (scripted, or the default) queued.
    void Answer(const std::string& method, const NativeArgs& args, const std::string& function,
                const std::string* object, const std::string* replyMethod, std::optional<Reply> fallback) {
        // Recorded first, so that a call that ends in a scripted throw is in the record too.
        Record(kActivityTarget, method, args);
        std::optional<Reply> reply = ReplyFor(function);
        // Only callFuncWithCallback reaches the store models. A scripted reply keeps the model
        // from being asked, so a scripted Pay_pay adds no purchase to the books.
        if (!reply && method == "callFuncWithCallback") reply = ModelReply(function, TextArg(args, 1));
        if (!reply) reply = std::move(fallback);
        if (!reply) return;
        // Thrown into the client's call itself, at once; the delay and the number of copies play
        // no part.
        if (reply->error) Throw(*reply->error);
        // Entry points without a callback pass null for object and method, so for them a scripted
        // reply has an effect only through its error.
        if (object == nullptr || replyMethod == nullptr || reply->times == Reply::Times::Never) return;
        const std::string envelope = Envelope(*replyMethod, reply->statusCode, reply->data, reply->message);
        const int copies = reply->times == Reply::Times::Twice ? 2 : 1;
        std::lock_guard lock(mutex_);
        // A negative delay counts as 0. Both copies of a doubled reply get the same delay and go
        // out at the same frame start.
        for (int i = 0; i < copies; ++i)
            pending_.push_back({*object, envelope, std::max(0, reply->delayFrames)});
    }

    // The App Store model comes first and has the last word: when it is present, Google billing is
    // not asked, even for a function that the App Store does not know.
    std::optional<Reply> ModelReply(const std::string& function, const std::string& argument) {
        std::lock_guard lock(mutex_);
        if (apple_) return apple_->Answer(function, argument);
        if (google_) return google_->Answer(function, argument);
        return std::nullopt;
    }

    // Looks for the answer in the scripted ones, then in the App Store model, then in the built-in
    // ones. A function found in none of them gives an empty value. Google billing has no
    // synchronous calls.
    NativeValue CallFunc(const NativeArgs& args) {
        Record(kActivityTarget, "callFunc", args);
        const std::string function = TextArg(args, 0);
        {
            std::lock_guard lock(mutex_);
            const auto it = callFunc_.find(function);
            if (it != callFunc_.end()) {
                // The exception leaves the block and so releases the lock on its way out.
                if (it->second.error) Throw(*it->second.error);
                return it->second.value;
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (apple_)
                if (std::optional<std::string> answer = apple_->Call(function)) return NativeValue{*answer};
        }
        const auto fallback = DefaultCallFuncAnswers().find(function);
        return fallback != DefaultCallFuncAnswers().end() ? NativeValue{fallback->second} : NativeValue{};
    }

    // The runnable is only posted here and runs later on the UI thread; the closure shares its
    // ownership until then. Once the threads are taken by Finish, it is dropped.
    NativeValue RunOnUiThread(const NativeArgs& args) {
        Record(kActivityTarget, "runOnUiThread", args);
        std::shared_ptr<engine::NativeProxy> runnable = engine::NativeProxyArg(args, 0);
        if (runnable == nullptr)
            throw engine::NativeException("java.lang.NullPointerException", "no runnable");
        std::lock_guard lock(mutex_);
        if (ui_) ui_->Post([runnable] { runnable->Invoke("run", {}); });
        return {};
    }

    NativeValue DeviceFact(const std::string& method, const NativeArgs& args) {
        Record(QV::NativeCore::DeviceUtility::kDeviceClass, method, args);
        std::lock_guard lock(mutex_);
        // Handled before the scripted facts, so a scripted answer for this method has no effect.
        // An argument that is not a text empties the clipboard.
        if (method == "setContentToClipboard") {
            clipboard_ =
                engine::NativeTextArg(args, 0) != nullptr ? NativeValue{TextArg(args, 0)} : NativeValue{};
            return {};
        }
        const auto scripted = deviceFacts_.find(method);
        if (scripted != deviceFacts_.end()) {
            if (scripted->second.error) Throw(scripted->second.error.value());
            return scripted->second.value;
        }
        // A scripted answer has already been taken above, so the kept text is returned only when
        // nothing is scripted for this method.
        if (method == "getContentFromClipboard") return clipboard_;
        // The lookup cannot miss, because the device methods are registered from the same map. The
        // default runs with mutex_ held, so it must not call back into the core.
        return DeviceDefaults().at(method)(args);
    }

    NativeValue DownloadCall(const std::string& method, const NativeArgs& args) {
        Record(kDownloadManagerClass, method, args);
        std::lock_guard lock(mutex_);
        const auto scripted = downloadAnswers_.find(method);
        // Without a script, apkInstallApk answers false and the other methods an empty value.
        if (scripted == downloadAnswers_.end())
            return method == "apkInstallApk" ? NativeValue{false} : NativeValue{};
        if (scripted->second.error) Throw(scripted->second.error.value());
        return scripted->second.value;
    }

    // The frame start, on the main thread: replies whose frame has come go out from the SDK thread, and
    // both threads finish what they were given before the frame's delivery.
    void FrameStart() {
        std::vector<Pending> due;
        engine::NativeThread* sdk = nullptr;
        engine::NativeThread* ui = nullptr;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                // A reply with delay 0 leaves at the first frame start after it was queued. With
                // delay 2 the count goes to 1, then to 0, and the reply leaves at the third.
                if (it->framesLeft == 0) {
                    due.push_back(std::move(*it));
                    it = pending_.erase(it);
                } else {
                    --it->framesLeft;
                    ++it;
                }
            }
            sdk = sdk_.get();
            ui = ui_.get();
        }
        // The threads have been taken by Finish. It takes both under one lock, so with the SDK
        // thread present the UI thread is present too.
        if (sdk == nullptr) return;
        {
            std::lock_guard lock(mutex_);
            // The lock is held during the wait so that the destructor cannot take the thread away
            // meanwhile.
            if (webView_) webView_->WaitIdle();  // its tasks never take mutex_
        }
        if (!due.empty()) {
            // One task sends all replies that are due, which keeps them in the order in which they
            // were queued.
            sdk->Post([due = std::move(due)] {
                for (const Pending& reply : due)
                    engine::NativeMessages::Send(
                        reply.object, QV::NativeCore::EventCallback::NativeNotifyCallback, reply.envelope);
            });
        }
        // The UI thread goes first because its work may still give the SDK thread something to do.
        // The lock is not held here, since work on either thread may call a fake that needs it.
        ui->WaitIdle();
        sdk->WaitIdle();
    }

    // Ends the answering; the threads come out to be joined by the caller, outside the lock.
    std::pair<std::unique_ptr<engine::NativeThread>, std::unique_ptr<engine::NativeThread>> Finish() {
        // Once this is done, Alive refuses further calls and the replies still waiting are
        // dropped. The pair holds the UI thread first and the SDK thread second, an order the
        // destructor relies on. Joining under the lock could hang, as a task may be waiting for
        // the same mutex.
        std::lock_guard lock(mutex_);
        finished_ = true;
        pending_.clear();
        return {std::move(ui_), std::move(sdk_)};
    }

    // Waits for the UI thread and then the SDK thread, outside the lock. The web view thread is
    // not waited for, and replies whose frame has not come stay queued.
    void WaitIdle() {
        engine::NativeThread* sdk = nullptr;
        engine::NativeThread* ui = nullptr;
        {
            std::lock_guard lock(mutex_);
            sdk = sdk_.get();
            ui = ui_.get();
        }
        if (ui) ui->WaitIdle();
        if (sdk) sdk->WaitIdle();
    }

    mutable std::mutex mutex_;
    bool finished_ = false;                               // guarded by mutex_
    std::map<std::string, Reply> replies_;                // guarded by mutex_
    std::map<std::string, standin::Answer> callFunc_;     // guarded by mutex_
    std::map<std::string, standin::Answer> deviceFacts_;  // guarded by mutex_
    NativeValue clipboard_;                               // guarded by mutex_
    std::vector<Pending> pending_;                        // guarded by mutex_
    std::vector<CallRecord> calls_;                       // guarded by mutex_
    std::optional<GoogleBilling> google_;                 // guarded by mutex_
    std::optional<AppStoreModel> apple_;                  // guarded by mutex_
    std::shared_ptr<engine::NativeProxy> logClient_;      // guarded by mutex_
    std::shared_ptr<engine::NativeObject> activity_;      // set once by the constructor of SdkStandIn
    bool installed_ = false;                              // main thread: Install and the destructor
    // Both joined by SdkStandIn's destructor (Finish); null afterwards. Guarded by mutex_.
    std::unique_ptr<engine::NativeThread> sdk_;
    std::unique_ptr<engine::NativeThread> ui_;
    // The fake web view's: its callbacks into the client. Joined first by SdkStandIn's destructor.
    std::unique_ptr<engine::NativeThread> webView_;           // guarded by mutex_
    std::string webViewUserAgent_;                            // guarded by mutex_
    std::map<std::string, standin::Answer> downloadAnswers_;  // guarded by mutex_
    std::shared_ptr<engine::NativeProxy> webViewObserver_;    // guarded by mutex_
};

// The core owns the activity, and the activity's methods hold the core weakly. A strong pointer
// there would close a ring, and neither would ever be freed.
SdkStandIn::SdkStandIn() : core_(std::make_shared<Core>()) {
    std::weak_ptr<Core> weak = core_;
    auto activity = std::make_shared<engine::NativeObject>(kActivityClass);
    const Reply initReply(0, std::string("init success"), std::string());
    // Arguments 1 and 2 name the object and the method that receive the reply. Without a script
    // the reply is `initReply`, so an init gets its answer at the next frame start.
    activity->AddMethod("init", [weak, initReply](const NativeArgs& args) {
        const std::string object = TextArg(args, 1);
        const std::string method = TextArg(args, 2);
        Core::Alive(weak)->Answer("init", args, "init", &object, &method, initReply);
        return NativeValue{};
    });
    // These calls carry no callback and have no default: they are recorded, and a script can do no
    // more than make them throw. The closures keep the bare pointer, which is sound because the
    // names are literals.
    for (const char* method : {"updateInitData", "setConfigUrl", "createRole", "enterGame", "levelUp"}) {
        activity->AddMethod(method, [weak, method](const NativeArgs& args) {
            Core::Alive(weak)->Answer(method, args, method, nullptr, nullptr, std::nullopt);
            return NativeValue{};
        });
    }
    // The arguments are the function, its request text, and the object and method to reply to.
    // Scripts are looked up by the function and not by the name of this method.
    activity->AddMethod("callFuncWithCallback", [weak](const NativeArgs& args) {
        const std::string object = TextArg(args, 2);
        const std::string method = TextArg(args, 3);
        const std::string function = TextArg(args, 0);
        Core::Alive(weak)->Answer("callFuncWithCallback", args, function, &object, &method,
                                  DefaultReply(function, args));
        return NativeValue{};
    });
    activity->AddMethod("callFunc",
                        [weak](const NativeArgs& args) { return Core::Alive(weak)->CallFunc(args); });
    activity->AddMethod("runOnUiThread",
                        [weak](const NativeArgs& args) { return Core::Alive(weak)->RunOnUiThread(args); });
    core_->activity_ = std::move(activity);
}

SdkStandIn::~SdkStandIn() {
    if (core_->installed_) {
        engine::NativeMessages::SetBeforeDelivery(nullptr);
        for (const char* name :
             {engine::NativeBridge::kPlayerClass.data(), QV::NativeCore::DeviceUtility::kDeviceClass,
              QV::NativeCore::QVGameActivityUtil::kToastClass, kLogClientClass, kWebViewClass,
              kDownloadManagerClass})
            engine::NativeBridge::UnregisterClass(name);
    }
    std::unique_ptr<engine::NativeThread> webView;
    {
        std::lock_guard lock(core_->mutex_);
        // Taken out under the lock but joined after it. From here on CallWebViewObserver gives
        // false and posts nothing more.
        webView = std::move(core_->webView_);
        core_->webViewObserver_ = nullptr;
    }
    webView.reset();  // its callbacks only queue work in the client
    auto threads = core_->Finish();
    threads.first.reset();  // the UI thread first: its work may still post to the SDK thread
    threads.second.reset();
}

void SdkStandIn::Install() {
    // Set before anything is registered, so the destructor cleans up even if a registration below
    // throws.
    core_->installed_ = true;
    std::weak_ptr<Core> weak = core_;
    engine::NativeClass player{std::string(engine::NativeBridge::kPlayerClass)};
    // The client reaches the fake activity through this static field of the player class.
    player.AddStaticField(std::string(engine::NativeBridge::kCurrentActivityField), core_->activity_);
    engine::NativeBridge::RegisterClass(std::move(player));

    engine::NativeClass device(QV::NativeCore::DeviceUtility::kDeviceClass);
    for (const auto& [name, fact] : DeviceDefaults()) {
        // Each closure has its own copy of the name, under which DeviceFact records the call and
        // looks up its answer.
        device.AddStaticMethod(name, [weak, name = name](const NativeArgs& args) {
            return Core::Alive(weak)->DeviceFact(name, args);
        });
    }
    engine::NativeBridge::RegisterClass(std::move(device));

    engine::NativeClass toast(QV::NativeCore::QVGameActivityUtil::kToastClass);
    toast.AddStaticMethod("makeText", [weak](const NativeArgs& args) {
        Core::Alive(weak)->Record(QV::NativeCore::QVGameActivityUtil::kToastClass, "makeText", args);
        // Every makeText gives a new object whose only method is show. Both calls are recorded
        // under the toast class, so a test can tell a toast that was made from one that was shown.
        auto made = std::make_shared<engine::NativeObject>(QV::NativeCore::QVGameActivityUtil::kToastClass);
        made->AddMethod("show", [weak](const NativeArgs& showArgs) {
            Core::Alive(weak)->Record(QV::NativeCore::QVGameActivityUtil::kToastClass, "show", showArgs);
            return NativeValue{};
        });
        return NativeValue{std::move(made)};
    });
    engine::NativeBridge::RegisterClass(std::move(toast));

    engine::NativeClass download(kDownloadManagerClass);
    for (const std::string& method : DownloadManagerMethods()) {
        download.AddStaticMethod(method, [weak, method](const NativeArgs& args) {
            return Core::Alive(weak)->DownloadCall(method, args);
        });
    }
    engine::NativeBridge::RegisterClass(std::move(download));

    RegisterFakeLogClass();
    RegisterFakeWebViewClass(weak);
    // The hook runs at each frame start before messages are delivered. With the core gone it does
    // nothing, whereas the fakes throw in that case.
    engine::NativeMessages::SetBeforeDelivery([weak] {
        if (std::shared_ptr<Core> core = weak.lock()) core->FrameStart();
    });
}

// Registers a class whose constructor makes a new fake view each time. The views share the core's
// user agent and observer, so these are not kept per view.
void SdkStandIn::RegisterFakeWebViewClass(const std::weak_ptr<Core>& weak) {
    engine::NativeClass webView(kWebViewClass);
    webView.SetConstructor([weak](const NativeArgs&) {
        // Called only for its check: constructing a view after the shutdown throws.
        Core::Alive(weak);
        auto made = std::make_shared<engine::NativeObject>(kWebViewClass);
        for (const char* method :
             {"create", "load", "show", "refresh", "hide", "destroy", "setSize", "setPoint", "stop",
              "goForward", "goBack", "setUserAgent", "setDefaultFontSize", "setZoomable", "callJsFunc",
              "canGoBack", "setOrientation", "showBackAndForwardBtn"}) {
            // These methods are recorded and answer an empty value; canGoBack is among them and
            // gives no boolean.
            made->AddMethod(method, [weak, method](const NativeArgs& args) {
                Core::Alive(weak)->Record(kWebViewClass, method, args);
                return NativeValue{};
            });
        }
        made->AddMethod("getUserAgent", [weak](const NativeArgs& args) {
            std::shared_ptr<Core> core = Core::Alive(weak);
            core->Record(kWebViewClass, "getUserAgent", args);
            // Locked only after Record, which takes the same mutex; the other way round the thread
            // would block itself. The same order holds in setMessageObserver and in setClient.
            std::lock_guard lock(core->mutex_);
            return NativeValue{core->webViewUserAgent_};
        });
        made->AddMethod("setMessageObserver", [weak](const NativeArgs& args) {
            std::shared_ptr<Core> core = Core::Alive(weak);
            core->Record(kWebViewClass, "setMessageObserver", args);
            std::shared_ptr<engine::NativeProxy> proxy = engine::NativeProxyArg(args, 0);
            // The call is already recorded when a missing proxy or one of another interface is
            // refused. The observer set before then stays in place.
            if (proxy == nullptr || proxy->InterfaceName() != kWebViewMessageInterface)
                throw std::invalid_argument("setMessageObserver needs a " +
                                            std::string(kWebViewMessageInterface));
            std::lock_guard lock(core->mutex_);
            core->webViewObserver_ = std::move(proxy);
            return NativeValue{};
        });
        return made;
    });
    engine::NativeBridge::RegisterClass(std::move(webView));
}

void SdkStandIn::SetWebViewUserAgent(std::string userAgent) {
    std::lock_guard lock(core_->mutex_);
    core_->webViewUserAgent_ = std::move(userAgent);
}

// Plays a callback from the web view into the client. True means that the call was posted to the
// web view thread, not that it has run; false means that there is no observer or that the thread
// has been taken down.
bool SdkStandIn::CallWebViewObserver(std::string method, engine::NativeArgs args) {
    std::lock_guard lock(core_->mutex_);
    if (core_->webViewObserver_ == nullptr || core_->webView_ == nullptr) return false;
    // The task shares ownership of the observer, so replacing it in the meantime does not disturb
    // a call already posted.
    core_->webView_->Post([observer = core_->webViewObserver_, method = std::move(method),
                           args = std::move(args)] { observer->Invoke(method, args); });
    return true;
}

// Only the class registration goes. The observer and the web view thread stay, so
// CallWebViewObserver can still reach an observer set earlier.
void SdkStandIn::RemoveWebViewClass() {
    engine::NativeBridge::UnregisterClass(kWebViewClass);
}

void SdkStandIn::RegisterFakeLogClass() {
    std::weak_ptr<Core> weak = core_;
    engine::NativeClass logClass(kLogClientClass);
    logClass.AddStaticMethod("setClient", [weak](const NativeArgs& args) {
        std::shared_ptr<Core> core = Core::Alive(weak);
        core->Record(kLogClientClass, "setClient", args);
        std::shared_ptr<engine::NativeProxy> proxy = engine::NativeProxyArg(args, 0);
        // As with the web view's observer, a refused proxy leaves the earlier client in place.
        if (proxy == nullptr || proxy->InterfaceName() != kLogClientInterface)
            throw std::invalid_argument("setClient needs a com.qv.wlibrary.model.wlog.IWLogClient");
        std::lock_guard lock(core->mutex_);
        core->logClient_ = std::move(proxy);
        return NativeValue{};
    });
    engine::NativeBridge::RegisterClass(std::move(logClass));
}

// Adds the script to what is already set: an entry with the same key is replaced, the others stay.
// One lock covers the three tables, so no call sees a script half applied.
void SdkStandIn::Apply(const Script& script) {
    std::lock_guard lock(core_->mutex_);
    for (const auto& [function, reply] : script.replies) core_->replies_[function] = reply;
    for (const auto& [function, answer] : script.callFunc) core_->callFunc_[function] = answer;
    for (const auto& [method, answer] : script.deviceFacts) core_->deviceFacts_[method] = answer;
}

void SdkStandIn::SetReply(const std::string& function, Reply reply) {
    std::lock_guard lock(core_->mutex_);
    core_->replies_[function] = std::move(reply);
}

// The function falls back to the store model or the default reply. A reply already queued still
// goes out.
void SdkStandIn::ClearReply(const std::string& function) {
    std::lock_guard lock(core_->mutex_);
    core_->replies_.erase(function);
}

// Starts with empty books: earlier purchases are gone and the numbering begins at 1 again. The App
// Store model is dropped, because it would otherwise go on answering first.
void SdkStandIn::RunGoogleBilling(std::vector<GoogleProduct> products) {
    std::lock_guard lock(core_->mutex_);
    core_->apple_.reset();
    core_->google_.emplace();
    core_->google_->products = std::move(products);
}

// Adds a pending in-app purchase that did not come from Pay_pay, as if left over from an earlier
// run. Without billing in use it starts the books with no products. It does not remove an App
// Store model, which would still answer first.
std::string SdkStandIn::AddGooglePurchase(const std::string& storeId, const std::string& orderId) {
    std::lock_guard lock(core_->mutex_);
    if (!core_->google_) core_->google_.emplace();
    return core_->google_->AddPurchase(storeId, orderId, false);
}

std::vector<std::string> SdkStandIn::GooglePendingTokens() const {
    std::lock_guard lock(core_->mutex_);
    std::vector<std::string> tokens;
    if (core_->google_)
        for (const auto& purchase : core_->google_->pending) tokens.push_back(purchase.token);
    return tokens;
}

// The counterpart of RunGoogleBilling: new books, numbering from 1, and Google's purchases
// dropped.
void SdkStandIn::RunAppStore(std::vector<AppleProduct> products) {
    std::lock_guard lock(core_->mutex_);
    core_->google_.reset();
    core_->apple_.emplace();
    core_->apple_->products = std::move(products);
}

// The transaction joins the queue without a Pay_pay call and without a reply. The books are
// started with no products when there are none yet.
std::string SdkStandIn::AddAppStoreTransaction(const std::string& storeId, const std::string& orderId) {
    std::lock_guard lock(core_->mutex_);
    if (!core_->apple_) core_->apple_.emplace();
    return core_->apple_->AddTransaction(storeId, orderId);
}

// A snapshot of ids, empty when the App Store is not in use. A transaction that was handed out but
// not yet removed appears in none of the three lists unless it was also finished.
SdkStandIn::AppStoreBooks SdkStandIn::AppStore() const {
    std::lock_guard lock(core_->mutex_);
    AppStoreBooks books;
    if (!core_->apple_) return books;
    for (const auto& entry : core_->apple_->queue) books.queued.push_back(entry.first);
    for (const auto& entry : core_->apple_->cached) books.cached.push_back(entry.first);
    books.finished = core_->apple_->finished;
    return books;
}

void SdkStandIn::SetCallFuncAnswer(const std::string& function, Answer answer) {
    std::lock_guard lock(core_->mutex_);
    core_->callFunc_[function] = std::move(answer);
}

bool SdkStandIn::SetDeviceFact(const std::string& method, Answer answer) {
    // An unknown method is refused, so a misspelt name shows at once instead of being stored
    // without effect. The map does not change after it is built, so it needs no lock.
    if (DeviceDefaults().count(method) == 0) return false;
    std::lock_guard lock(core_->mutex_);
    core_->deviceFacts_[method] = std::move(answer);
    return true;
}

// Gives false for a method that the fake class does not have, and stores nothing.
bool SdkStandIn::SetDownloadManagerAnswer(const std::string& method, Answer answer) {
    const auto methods = DownloadManagerMethods();
    if (std::find(methods.begin(), methods.end(), method) == methods.end()) return false;
    std::lock_guard lock(core_->mutex_);
    core_->downloadAnswers_[method] = std::move(answer);
    return true;
}

// Install registers the fake's methods from this list and SetDownloadManagerAnswer checks against
// it, so a new method is added here.
std::vector<std::string> SdkStandIn::DownloadManagerMethods() {
    return {"startDownload", "stopDownload", "showSuccess", "showFailed", "sendShowMessage", "apkInstallApk"};
}

// The names come sorted, because they are the keys of an ordered map.
std::vector<std::string> SdkStandIn::DeviceMethods() {
    std::vector<std::string> names;
    for (const auto& entry : DeviceDefaults()) names.push_back(entry.first);
    return names;
}

// Sends a notification at once from the calling thread. It does not pass through the queue of
// replies, so it waits for no frame here and is not counted by PendingReplies.
void SdkStandIn::Push(const std::string& notification, int32_t statusCode, std::optional<std::string> data,
                      std::optional<std::string> message) {
    engine::NativeMessages::Send(QV::NativeCore::EventServiceCall::EventServiceCallbackName,
                                 QV::NativeCore::EventCallback::NativeNotifyCallback,
                                 Envelope(ReplyMethodOf(notification), statusCode, data, message));
}

// A notification in the set goes out with "Callback" added to its name; any other keeps its name.
std::string SdkStandIn::ReplyMethodOf(const std::string& notification) {
    return ClientHandledNotifications().count(notification) != 0 ? notification + "Callback" : notification;
}

// Builds the message text in which replies and notifications travel. Method m with status 0, data
// x and no message gives {"method":"m","argsJson":{"statusCode":0,"data":"x"}}. The inner part is
// an object and not a text, and a missing data or message leaves its key out, while an empty one
// is written.
std::string SdkStandIn::Envelope(const std::string& method, int32_t statusCode,
                                 const std::optional<std::string>& data,
                                 const std::optional<std::string>& message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("method");
    writer.String(method.data(), static_cast<rapidjson::SizeType>(method.size()));
    writer.Key("argsJson");
    writer.StartObject();
    writer.Key("statusCode");
    writer.Int(statusCode);
    if (data) {
        writer.Key("data");
        writer.String(data->data(), static_cast<rapidjson::SizeType>(data->size()));
    }
    if (message) {
        writer.Key("message");
        writer.String(message->data(), static_cast<rapidjson::SizeType>(message->size()));
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A copy, so a test can go through it while other threads keep adding calls.
std::vector<CallRecord> SdkStandIn::Calls() const {
    std::lock_guard lock(core_->mutex_);
    return core_->calls_;
}

std::vector<CallRecord> SdkStandIn::CallsOf(std::string_view method) const {
    std::vector<CallRecord> matching;
    // The loop runs over the copy that Calls returns, so moving entries out of it does not touch
    // the record itself. Only the method name is compared, so calls of equal name on different
    // targets all match.
    for (CallRecord& call : Calls())
        if (call.method == method) matching.push_back(std::move(call));
    return matching;
}

void SdkStandIn::ClearCalls() {
    std::lock_guard lock(core_->mutex_);
    core_->calls_.clear();
}

// Counts replies still waiting for their frame, a doubled one as two. Those already given to the
// SDK thread are no longer included.
size_t SdkStandIn::PendingReplies() const {
    std::lock_guard lock(core_->mutex_);
    return core_->pending_.size();
}

void SdkStandIn::WaitIdle() {
    core_->WaitIdle();
}

// Posts the work and returns without waiting; WaitIdle waits for it. After the shutdown has taken
// the UI thread the work is dropped.
void SdkStandIn::RunOnUiThread(std::function<void()> work) {
    std::lock_guard lock(core_->mutex_);
    if (core_->ui_) core_->ui_->Post(std::move(work));
}

// Needs no lock, since the activity is set in the constructor and not changed afterwards.
std::shared_ptr<engine::NativeObject> SdkStandIn::Activity() const {
    return core_->activity_;
}

std::shared_ptr<engine::NativeProxy> SdkStandIn::LogClient() const {
    std::lock_guard lock(core_->mutex_);
    return core_->logClient_;
}

std::unique_ptr<SdkStandIn> SdkStandIn::ForHost(std::string* error) {
    auto standIn = std::make_unique<SdkStandIn>();
    const std::string scriptSetting = QV::NativeCore::PlatformSettings::Current().standinScript;
    if (!scriptSetting.empty()) {
        std::filesystem::path file(scriptSetting);
        // A relative path is taken from the application's data path and not from the working
        // directory.
        if (file.is_relative()) file = std::filesystem::path(engine::Application::DataPath()) / file;
        const std::optional<Script> script = StandInScript::ReadFile(file, error);
        if (!script) return nullptr;
        standIn->Apply(*script);
    }
    // Comes after Apply, so the first call of the client already meets the scripted answers.
    standIn->Install();
    return standIn;
}

}  // namespace standin
