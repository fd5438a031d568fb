#pragma once
// The native platform SDK's stand-in on this host: a fake game activity with the eight entry points (the
// player class's currentActivity), and fakes of the SDK classes the client calls by name:
// "com.qv.wsdk.interactive.engine.DeviceUtilForEngine", "android.widget.Toast",
// "com.qv.wlibrary.model.wlog.WLogClient" and "com.qv.wsdk.module.download.DownloadManager". Replies are
// scripted per function, in C++ (tests) or from a JSON script (qvclient; docs/formats.md), and answered from
// the stand-in's SDK thread through engine::NativeMessages to the reply object the client names. Every call
// is kept in a call log, in memory only (for tests; nothing prints it).
//
// Timing: a reply is delivered at the start of the frame after the call, or delayFrames frames later; the
// stand-in settles its threads at each frame start before the delivery (NativeMessages::SetBeforeDelivery),
// so what was asked before a frame is answered in it. An unscripted asynchronous function is never answered,
// but for two defaults: init with {0, "init success", ""}, and the domestic spending check "Pay_beforeCheck"
// allowed with {0, its argument, ""}.
//
// Threads: the SDK thread (replies), the UI thread (runOnUiThread) and the web view's thread (its callbacks),
// all attached. Scripting, pushing and
// the call log may be used from any thread. Shutdown: the destructor takes its hook and classes off, then
// lets both threads finish what was posted and joins them; fakes the client still holds answer with
// java.lang.IllegalStateException from then on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/native/NativeValue.h"

namespace engine {
class NativeObject;
class NativeProxy;
}  // namespace engine

namespace standin {

// An exception the native side throws (engine::NativeException).
struct NativeError {
    std::string className = "java.lang.RuntimeException";
    std::string message;
};

// How the stand-in answers an asynchronous function (or, with error, any entry point).
struct Reply {
    enum class Times { Once, Twice, Never };
    int32_t statusCode = 0;
    std::optional<std::string> data;     // none: "data" is left out of argsJson
    std::optional<std::string> message;  // none: "message" is left out (the client reads null)
    int delayFrames = 0;                 // frames after the next one
    Times times = Times::Once;
    std::optional<NativeError> error;  // the call itself throws it, and nothing is answered

    Reply() = default;
    explicit Reply(int32_t status, std::optional<std::string> replyData = {},
                   std::optional<std::string> replyMessage = {})
        : statusCode(status), data(std::move(replyData)), message(std::move(replyMessage)) {}
    static Reply Throwing(NativeError thrown) {
        Reply reply;
        reply.error = std::move(thrown);
        return reply;
    }
    Reply& AfterFrames(int frames) {
        delayFrames = frames;
        return *this;
    }
    Reply& Answered(Times count) {
        times = count;
        return *this;
    }
};

// A synchronous answer (callFunc) or a static method's result: a text, number, boolean or null, or a throw.
struct Answer {
    engine::NativeValue value;
    std::optional<NativeError> error;

    Answer() = default;
    // A value converts to its answer: a text, a number, a boolean, engine::NativeValue{} for null.
    template <typename V>
    requires std::is_constructible_v<engine::NativeValue, V&&> Answer(V&& answer)
        : value(std::forward<V>(answer)) {}  // NOLINT: implicit by design
    static Answer Throwing(NativeError thrown) {
        Answer answer;
        answer.error = std::move(thrown);
        return answer;
    }
};

// A product of the stand-in's Google billing.
struct GoogleProduct {
    std::string storeId;
    std::string title;
    std::string description;
    std::string price;  // the store's display text
    int64_t priceAmountMicros = 0;
    std::string currency;
};

// A product of the stand-in's App Store.
struct AppleProduct {
    std::string storeId;
    std::string title;
    std::string description;
    std::string priceString;  // the store's display text
    double price = 0.0;
    std::string currency;
};

// One call the client made on a fake.
struct CallRecord {
    std::string target;  // "activity", or the fake class's name
    std::string method;
    engine::NativeArgs args;  // as received: texts after the client's rewriting, objects, numbers
    std::thread::id thread;
    bool attached = false;  // engine::NativeBridge::IsCurrentThreadAttached() on the calling thread
    bool onUiThread = false;

    // The argument as text; "" when it is none.
    std::string Text(size_t index) const;
};

// Everything a script sets; applied over what is set already.
struct Script {
    std::map<std::string, Reply> replies;  // by function name; "init" and the other entry points by method
    std::map<std::string, Answer> callFunc;
    std::map<std::string, Answer> deviceFacts;  // static methods of the fake device class
};

class SdkStandIn {
  public:
    static constexpr const char* kActivityClass = "standin.GameActivity";
    static constexpr const char* kLogClientClass = "com.qv.wlibrary.model.wlog.WLogClient";
    // The SDK's web view: every call of its objects is kept in the call log under this class name,
    // "getUserAgent" answers the scripted text, "setMessageObserver" keeps the callback proxy.
    static constexpr const char* kWebViewClass = "com.qv.wsdk.function.webview.manager.QvWebViewHelper";

    // The SDK's download notification and package installer: static methods, each call kept in the call log;
    // "apkInstallApk" answers false until scripted.
    static constexpr const char* kDownloadManagerClass = "com.qv.wsdk.module.download.DownloadManager";

    SdkStandIn();
    ~SdkStandIn();
    SdkStandIn(const SdkStandIn&) = delete;
    SdkStandIn& operator=(const SdkStandIn&) = delete;

    // What qvclient runs on: a stand-in with the script named by PlatformSettings' standinScript (relative
    // to the package folder unless absolute), installed. Null when the script cannot be used: error names
    // the file and the position ("FILE: line 3, column 14: ...").
    static std::unique_ptr<SdkStandIn> ForHost(std::string* error);

    // Registers the fakes and the frame-start hook; the activity becomes the player class's currentActivity.
    void Install();
    // The fake "com.qv.wlibrary.model.wlog.WLogClient", whose setClient keeps the log client's proxy.
    void RegisterFakeLogClass();

    void Apply(const Script& script);
    void SetReply(const std::string& function, Reply reply);
    // Back to the default answer (a store model's, when one runs).
    void ClearReply(const std::string& function);

    // Google billing, as the SDK runs it, answers the pay functions nothing scripts:
    // "Pay_queryProductDetails" with the details of the products it has, "Pay_pay" with a new purchase (token
    // "gp-token-N", the order id as its obfuscated profile id) that stays pending until consumed,
    // "Pay_queryUncompleteTransaction" with the pending ones, "Pay_consumeProduct" by consuming (status -1
    // for a token it does not hold).
    void RunGoogleBilling(std::vector<GoogleProduct> products);
    // A purchase made outside this run (pending until consumed); returns its token.
    std::string AddGooglePurchase(const std::string& storeId, const std::string& orderId);
    // The tokens of the purchases not yet consumed, in the order made.
    std::vector<std::string> GooglePendingTokens() const;

    // The App Store, as the SDK runs it, in place of Google billing: "Pay_queryProductDetails" answers the
    // details of its products; "Pay_pay" queues a transaction ("ios-tx-N") and answers {"productId"};
    // "Pay_checkPendingTransactionsCount" and "Pay_dequeuePendingTransactionItem" (synchronous) count and
    // hand out the queue; "Pay_getAppReceipt" gives "ios-receipt"; "Pay_consumeProduct" finishes a
    // transaction (answered unless noCallback); "Pay_removePendingTransactionItem" drops one, keeping it for
    // "Pay_retryVerifyCacheRemovePendingTransactions" when asked to; the HUD calls are only recorded.
    void RunAppStore(std::vector<AppleProduct> products);
    // A transaction the App Store finished outside this run; returns its id.
    std::string AddAppStoreTransaction(const std::string& storeId, const std::string& orderId);
    struct AppStoreBooks {
        std::vector<std::string> queued;    // transaction ids not yet handed out
        std::vector<std::string> finished;  // by "Pay_consumeProduct"
        std::vector<std::string> cached;    // removed for a retry
    };
    AppStoreBooks AppStore() const;
    void SetCallFuncAnswer(const std::string& function, Answer answer);
    // A static method of the fake device class; false (nothing set) for a method it does not have.
    bool SetDeviceFact(const std::string& method, Answer answer);
    // A static method of the fake download class (a value or a throw); false for a method it does not have.
    bool SetDownloadManagerAnswer(const std::string& method, Answer answer);
    static std::vector<std::string> DownloadManagerMethods();
    // The device class's static methods, as the fake has them.
    static std::vector<std::string> DeviceMethods();

    // A notification the SDK pushes unasked, sent from the calling thread to "EventServiceCallback": the
    // envelope's method is the name + "Callback" for the notifications client code handles
    // (ReplyMethodOf), the name itself for the scripts' own.
    void Push(const std::string& notification, int32_t statusCode, std::optional<std::string> data = {},
              std::optional<std::string> message = {});
    static std::string ReplyMethodOf(const std::string& notification);
    // {"method": method, "argsJson": {"statusCode", "data", "message"}}, the texts left out when none.
    static std::string Envelope(const std::string& method, int32_t statusCode,
                                const std::optional<std::string>& data,
                                const std::optional<std::string>& message);

    std::vector<CallRecord> Calls() const;
    // The calls of one method (of any target), in order.
    std::vector<CallRecord> CallsOf(std::string_view method) const;
    void ClearCalls();
    // Replies waiting for their frame.
    size_t PendingReplies() const;
    // Blocks until the SDK and UI threads have run what was posted to them. Not from those threads.
    void WaitIdle();
    // Runs work on the activity's UI thread after what was posted before (tests hold the thread with it).
    void RunOnUiThread(std::function<void()> work);

    std::shared_ptr<engine::NativeObject> Activity() const;
    // The proxy the log client handed to setClient; null before.
    std::shared_ptr<engine::NativeProxy> LogClient() const;

    // What the fake web view's "getUserAgent" answers ("" until set).
    void SetWebViewUserAgent(std::string userAgent);
    // Calls the callback proxy the last web view was given, from the stand-in's web view thread, after the
    // calls posted before; false (nothing posted) before any view got one. The thread is settled at each
    // frame start, so what was posted before a frame has reached the client's queue in it.
    bool CallWebViewObserver(std::string method, engine::NativeArgs args);
    // A host without the SDK's web view: the class is taken off the bridge.
    void RemoveWebViewClass();

  private:
    class Core;
    void RegisterFakeWebViewClass(const std::weak_ptr<Core>& weak);
    std::shared_ptr<Core> core_;
};

}  // namespace standin
