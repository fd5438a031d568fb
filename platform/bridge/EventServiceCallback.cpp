/*
 * Receives native messages, unpacks the envelope and raises its payload as a bus event named by
 * the envelope's method. The canned developer replies are built as the same envelope text and sent
 * through the same entry point, so they exercise the decoding as well as the listeners. Failures
 * in decoding or in a listener end here as log lines. Listeners have to be registered before a
 * message arrives, as nothing is queued for them.
 */
#include "platform/bridge/EventServiceCallback.h"

#include <exception>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Build.h"
#include "engine/core/Log.h"
#include "frame/events/EventDispatcher.h"
#include "frame/log/QVLog.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventCallback.h"
#include "platform/bridge/EventEntity.h"

namespace QV::NativeCore {

namespace {

// The test purchase's fixed facts; its order id and token come from the settings.
constexpr const char* kTestProductId = "com.velvane.ylt.diamond2";
// Needs 64 bits, since the value is far above the 32-bit limit of 2147483647; it is written with
// Int64 for the same reason.
constexpr int64_t kTestPurchaseTimeMs = 1700000000000;
constexpr const char* kTestProfileId = "123456";

void NotConfigured(const char* command, const char* settings) {
    QV::QVLog::Warning(std::string("[EventServiceCallback] ") + command + " is not configured: set " +
                       settings);
}

// The callback writes the members between the braces and must pair every key with one value. The
// writer does the quoting and escaping, so settings texts may contain quotes.
template <typename Write>
std::string JsonObject(Write&& write) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    write(writer);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

void EventServiceCallback::OnCreate() {
    engine::NativeMessages::DeliverEachFrame();
}

// Returns false for other method names, which tells the sender that this receiver did not take the
// message.
bool EventServiceCallback::ReceiveNativeMessage(std::string_view method, const std::string& text) {
    if (method != EventCallback::NativeNotifyCallback) return false;
    NativeNotifyCallback(text);
    return true;
}

void EventServiceCallback::NativeNotifyCallback(std::string_view message) {
    std::optional<EventEntity> entity;
    try {
        entity = EventEntity::FromJson(message);
    } catch (const std::exception& e) {
        engine::Log::Error("Try deserialize callback json " + std::string(message) +
                           " failed,please check the json format");
        engine::Log::Error(e.what());
        return;
    }
    // Checked before the method, so a message lacking both is dropped without a log line.
    if (!entity || !entity->argsJson) return;
    if (!entity->method) {
        engine::Log::Error("[EventServiceCallback] a native reply without a method was dropped");
        return;
    }
    try {
        // With method "initCallback" and status 0, the listener of "initCallback" gets
        // {"statusCode":0,"data":"init success","message":null}. The method name itself is not
        // passed on.
        QVFramework::EventDispatcher::TriggerEvent<std::string>(*entity->method, entity->argsJson->ToJson());
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
}

// Status 0 marks the canned reply as a success. The data is carried as a string, so JSON given
// here is escaped inside the envelope and a listener has to parse it a second time.
void EventServiceCallback::Inject(const std::string& method, const std::string& data) {
    EventEntity entity;
    entity.method = method;
    entity.argsJson = ArgsJsonEntity{0, data, std::nullopt};
    NativeNotifyCallback(entity.ToJson());
}

void EventServiceCallback::InitTestFunc() {
    // Tested first in each of these commands, so other builds neither read the settings nor raise
    // an event.
    if (!engine::Build::IsDeveloper()) return;
    Inject("initCallback", "init success");
}

void EventServiceCallback::LoginTestFunc() {
    if (!engine::Build::IsDeveloper()) return;
    const PlatformSettings settings = PlatformSettings::Current();
    // Both values are required; with just one set, nothing is injected.
    if (settings.devLoginName.empty() || settings.devLoginAccountId.empty()) {
        NotConfigured("LoginTestFunc",
                      "platform.devCommands.loginName and platform.devCommands.loginAccountId");
        return;
    }
    Inject("Login_loginCallback", JsonObject([&](auto& writer) {
               writer.Key("third_plat");
               writer.String("");
               writer.Key("third_name");
               writer.String(settings.devLoginName.c_str());
               writer.Key("third_uid");
               writer.String(settings.devLoginAccountId.c_str());
               writer.Key("third_token");
               // The account id doubles as the token, so the two settings are enough for a full
               // login reply.
               writer.String(settings.devLoginAccountId.c_str());
           }));
}

void EventServiceCallback::PayQueryUncompleteTransactionTestFunc() {
    if (!engine::Build::IsDeveloper()) return;
    // Both lists are empty: the reply of a player with no unfinished purchases.
    Inject("Pay_queryUncompleteTransactionCallback", R"({"unCompleteArray":{"inapp":[],"subs":[]}})");
}

void EventServiceCallback::OnNativePay() {
    if (!engine::Build::IsDeveloper()) return;
    const PlatformSettings settings = PlatformSettings::Current();
    if (settings.devPurchaseOrderId.empty() || settings.devPurchaseToken.empty()) {
        NotConfigured("OnNativePay",
                      "platform.devCommands.purchaseOrderId and platform.devCommands.purchaseToken");
        return;
    }
    // The order id and token come from the settings and the other members are fixed, so repeated
    // calls send the same purchase until the settings change.
    Inject("Pay_payCallback", JsonObject([&](auto& writer) {
               writer.Key("orderId");
               writer.String(settings.devPurchaseOrderId.c_str());
               writer.Key("productId");
               writer.String(kTestProductId);
               writer.Key("purchaseTime");
               writer.Int64(kTestPurchaseTimeMs);
               writer.Key("purchaseToken");
               writer.String(settings.devPurchaseToken.c_str());
               writer.Key("acknowledged");
               writer.Bool(false);
               writer.Key("purchaseState");
               writer.Int64(0);
               writer.Key("obfuscatedProfileId");
               writer.String(kTestProfileId);
               writer.Key("subsChange");
               writer.Int(0);
           }));
}

void EventServiceCallback::OnNativeSocialHasNews() {
    if (!engine::Build::IsDeveloper()) return;
    Inject("Social_checkNewsCallback", R"({"isRedPoint":false})");
}

}  // namespace QV::NativeCore
