/*
 * Turns each outgoing call into a by-name call on the kept game activity, and turns reply texts
 * back into status, message and data. The activity and the login-centre callables sit in one
 * shared state behind a mutex, held to copy, fill or replace them and released before the activity
 * is called. One function's arguments are rewritten before they are sent. The login-centre
 * callables have to be set before that call, or its address goes out empty.
 */
#include "platform/bridge/EventNativeHelper.h"

#include <mutex>
#include <utility>

#include "engine/content/Application.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"
#include "frame/events/EventDispatcher.h"
#include "frame/log/QVLog.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kAgreementOpen = "Agreement_open";

struct State {
    std::mutex mutex;
    std::shared_ptr<engine::NativeObject> activity;  // guarded by mutex
    EventNativeHelper::LoginCenter loginCenter;      // guarded by mutex
};

State& Shared() {
    // A function-local static is built on first use, so code that runs during static
    // initialisation can already call in.
    static State* state = new State();  // never destroyed: the activity lives as long as the process
    return *state;
}

// Throws the exception a Java null call would give when there is no activity, so callers handle
// one kind of failure. The local shared_ptr keeps the object alive for the whole call even if
// SetActivity replaces it meanwhile.
engine::NativeValue CallActivity(std::string_view method, engine::NativeArgs args) {
    const std::shared_ptr<engine::NativeObject> activity = EventNativeHelper::Activity();
    if (activity == nullptr)
        throw engine::NativeException("java.lang.NullPointerException", "no game activity");
    return activity->Call(method, args);
}

// Keeps the order of the texts, which is the order of the Java method's parameters.
engine::NativeArgs Texts(std::initializer_list<std::string> texts) {
    engine::NativeArgs args;
    args.reserve(texts.size());
    for (const std::string& text : texts) args.emplace_back(text);
    return args;
}

// The arguments of "Agreement_open" with "url" set to the login-centre address; as given when they are no
// JSON object.
std::string WithLoginCenterUrl(const std::string& args) {
    // A parse failure leaves this without a dictionary, so bad JSON and valid JSON of another
    // kind, such as [1], both end in the null check below.
    QVFramework::JsonValue parsed;
    try {
        parsed = QVFramework::JsonDictionaryParser::Parse(args);
    } catch (const std::exception&) {
    }
    QVFramework::JsonDictionary* map = parsed.Get<QVFramework::JsonDictionary>();
    if (map == nullptr) {
        QV::QVLog::Warning("[EventNativeHelper] Agreement_open arguments are no JSON object; sent as given");
        return args;
    }
    // Copied out so that the callables run without the lock. The mutex is not recursive, so a
    // callable that came back to Activity or SetLoginCenter would otherwise deadlock.
    EventNativeHelper::LoginCenter loginCenter;
    {
        std::lock_guard lock(Shared().mutex);
        loginCenter = Shared().loginCenter;
    }
    // Must come before the address is asked for, since it starts the load the address depends on.
    if (loginCenter.initUrlsIfNeeded) loginCenter.initUrlsIfNeeded();
    map->Set("url", loginCenter.getLoginCenterUrl ? loginCenter.getLoginCenterUrl() : std::string());
    return QVFramework::QVUtility::Json::ToJson(*map);
}

}  // namespace

std::shared_ptr<engine::NativeObject> EventNativeHelper::Activity() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    // A null result is not remembered as an answer: the test stays true and the next call asks the
    // bridge again.
    if (state.activity == nullptr) state.activity = engine::NativeBridge::CurrentActivity();
    return state.activity;
}

void EventNativeHelper::SetActivity(std::shared_ptr<engine::NativeObject> activity) {
    std::lock_guard lock(Shared().mutex);
    Shared().activity = std::move(activity);
}

const std::map<std::string, std::string>& EventNativeHelper::DummyData() {
    // Built once, so the identifier is the one in force at the first call.
    static const auto* data =
        new std::map<std::string, std::string>{{"Utils_getWsdkId", engine::Application::Identifier()}};
    return *data;
}

// Replaces both callables together; the next "Agreement_open" call picks them up.
void EventNativeHelper::SetLoginCenter(LoginCenter loginCenter) {
    std::lock_guard lock(Shared().mutex);
    Shared().loginCenter = std::move(loginCenter);
}

void EventNativeHelper::CallNativeInit(const std::string& args, const std::string& callbackObject,
                                       const std::string& callbackMethod) {
    CallActivity("init", Texts({args, callbackObject, callbackMethod}));
}

void EventNativeHelper::CallNativeUpdateInitData(const std::string& args) {
    CallActivity("updateInitData", Texts({args}));
}

void EventNativeHelper::NativeSetConfigUrl(const std::string& configJson) {
    CallActivity("setConfigUrl", Texts({configJson}));
}

void EventNativeHelper::NativeCreateRole(const std::string& roleJson) {
    CallActivity("createRole", Texts({roleJson}));
}

void EventNativeHelper::NativeEnterGame(const std::string& roleJson) {
    CallActivity("enterGame", Texts({roleJson}));
}

void EventNativeHelper::NativeLevelUp(const std::string& roleJson) {
    CallActivity("levelUp", Texts({roleJson}));
}

void EventNativeHelper::CallFuncWithCallback(const std::string& function, const std::string& args,
                                             const std::string& callbackObject,
                                             const std::string& callbackMethod) {
    // Compares the whole name, case included; for other functions the arguments pass through
    // untouched.
    const std::string sent = function == kAgreementOpen ? WithLoginCenterUrl(args) : args;
    CallActivity("callFuncWithCallback", Texts({function, sent, callbackObject, callbackMethod}));
}

std::optional<std::string> EventNativeHelper::CallNativeMethodWithReturn(const std::string& function,
                                                                         const std::string& args) {
    engine::NativeValue answer = CallActivity("callFunc", Texts({function, args}));
    // Moving out is fine because the answer is a local that is dropped on return.
    if (auto* text = std::get_if<std::string>(&answer)) return std::move(*text);
    return std::nullopt;
}

std::optional<ArgsJsonEntity> EventNativeHelper::ReadReply(std::string_view json, int& statusCode,
                                                           std::string& message) {
    // Set before anything can return or throw, so a caller never sees values left from an earlier
    // reply.
    statusCode = -1;
    message.clear();
    if (json.empty()) return std::nullopt;
    std::optional<ArgsJsonEntity> envelope = ArgsJsonEntity::FromJson(json);
    // For {"statusCode":1,"data":null,"message":"x"} the caller gets 1 and "x", and the envelope
    // comes back with no data.
    if (envelope) {
        statusCode = envelope->statusCode;
        message = envelope->message.value_or(std::string());
    }
    return envelope;
}

std::optional<std::string> EventNativeHelper::ParseConfig(std::string_view json, int& statusCode,
                                                          std::string& message) {
    std::optional<ArgsJsonEntity> envelope;
    try {
        envelope = ReadReply(json, statusCode, message);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        // An unreadable text gives "" while an empty one gives none, so "" with statusCode -1 can
        // mean a failed read, and "" with 0 a success without data.
        return std::string();
    }
    if (!envelope) return std::nullopt;
    return envelope->data.value_or(std::string());
}

void EventNativeHelper::CallDefaultDataToAction(const std::string& callbackMethod, const std::string& data) {
    // Goes straight to the bus in the same shape a real reply has there, so listeners need no
    // separate path.
    const ArgsJsonEntity reply{0, data, std::string("Engine Editor")};
    QVFramework::EventDispatcher::TriggerEvent<std::string>(callbackMethod, reply.ToJson());
}

}  // namespace QV::NativeCore
