/*
 * Exercises the bridge between engine code and named native classes, with fakes standing in for
 * the platform. Calls go out by class and method name through a registry shared by the process,
 * and come back in through proxies that the fakes keep and invoke, often on a thread of their own.
 * Failures travel in two ways: the result forms turn them into an error text, while the throwing
 * forms let the exception through. The last two tests cover thread attachment and the task queue,
 * and register no classes, so they do without the fixture that clears the registry.
 */
#include "engine/native/NativeBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"
#include "engine/native/NativeProxy.h"
#include "engine/native/NativeRunnable.h"
#include "engine/native/NativeThread.h"

namespace engine {
namespace {

constexpr const char* kSdkClass = "com.qv.wlibrary.model.wlog.WLogClient";
constexpr const char* kClientInterface = "com.qv.wlibrary.model.wlog.IWLogClient";

// The client's side: records every call with the thread it arrived on.
class RecordingClient : public NativeProxy {
  public:
    struct Call {
        std::string method;
        std::vector<std::string> texts;
        std::thread::id thread;
    };

    // Each handler is found by its method name, and a call to a name not listed here comes back as
    // a failure. The recording handlers capture this, so they are valid only while this object
    // lives; the tests hold it in a shared_ptr. "fail" exists to show what becomes of an exception
    // thrown inside a handler.
    RecordingClient() : NativeProxy(kClientInterface) {
        Handle("sendEvent", [this](const NativeArgs& args) { return Record("sendEvent", args); });
        Handle("sendWarningEvent",
               [this](const NativeArgs& args) { return Record("sendWarningEvent", args); });
        Handle("fail", [](const NativeArgs&) -> NativeValue { throw std::runtime_error("handler broke"); });
    }

    // Returns a copy made under the lock, so a test can inspect it while other threads go on
    // recording.
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    NativeValue Record(const char* method, const NativeArgs& args) {
        // The thread id is taken here because a handler runs on the thread that invokes the proxy.
        // The record is built before locking, so the mutex is held only for the append.
        Call call{method, {}, std::this_thread::get_id()};
        // An argument that is not a text leaves a marker instead of being skipped, which keeps the
        // later ones at their positions.
        for (size_t i = 0; i < args.size(); ++i)
            call.texts.push_back(NativeTextArg(args, i) ? *NativeTextArg(args, i) : "<not a text>");
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return NativeValue{};
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;  // guarded by mutex_
};

// The fake SDK: keeps the client it is given and calls it from a thread of its own.
struct FakeSdk {
    std::mutex mutex;
    std::shared_ptr<NativeProxy> client;  // guarded by mutex
    // Members are destroyed in reverse order, so the thread, declared last, finishes its queue and
    // joins before the client and the mutex go away.
    NativeThread thread{"FakeSdk"};

    // Hands out a shared_ptr copied under the lock, so the client stays alive for the caller even
    // if setClient replaces it meanwhile.
    std::shared_ptr<NativeProxy> Client() {
        std::lock_guard lock(mutex);
        return client;
    }
};

class NativeBridgeTest : public testing::Test {
  protected:
    // The registry is static and would otherwise carry one test's classes into the next.
    void TearDown() override { NativeBridge::Clear(); }

    std::shared_ptr<FakeSdk> RegisterFakeSdk() {
        auto sdk = std::make_shared<FakeSdk>();
        NativeClass sdkClass(kSdkClass);
        // The registered class owns the fake, as the platform owns its SDK.
        sdkClass.AddStaticMethod("setClient", [sdk](const NativeArgs& args) {
            auto proxy = NativeProxyArg(args, 0);
            // Both checks come before the assignment, so a refused argument leaves the client
            // installed earlier in place. The interface name is compared because a proxy of any
            // interface would pass the first check.
            if (!proxy || proxy->InterfaceName() != kClientInterface)
                throw std::invalid_argument("not a client");
            std::lock_guard lock(sdk->mutex);
            sdk->client = std::move(proxy);
            return NativeValue{};
        });
        // The class is moved into the registry, so its methods have to be added before this line.
        NativeBridge::RegisterClass(std::move(sdkClass));
        return sdk;
    }
};

TEST_F(NativeBridgeTest, CallStaticReachesTheRegisteredFakeAndReturnsATextOrNothing) {
    NativeClass device("com.qv.Device");
    device.AddStaticMethod("model", [](const NativeArgs&) { return NativeValue{std::string("QV-1")}; })
        .AddStaticMethod("join",
                         [](const NativeArgs& args) {
                             return NativeValue{*NativeTextArg(args, 0) + ":" + *NativeTextArg(args, 1)};
                         })
        .AddStaticMethod("touch", [](const NativeArgs&) { return NativeValue{}; })
        .AddStaticMethod("networkType", [](const NativeArgs&) { return NativeValue{int32_t{13}}; });
    NativeBridge::RegisterClass(std::move(device));

    EXPECT_EQ("QV-1", *NativeBridge::CallStatic("com.qv.Device", "model").Text());
    EXPECT_EQ(
        "a:b",
        *NativeBridge::CallStatic("com.qv.Device", "join", {std::string("a"), std::string("b")}).Text());
    // A method that returns nothing still succeeds. A null Text() therefore does not mean failure;
    // ok is what tells the two apart.
    const NativeCallResult nothing = NativeBridge::CallStatic("com.qv.Device", "touch");
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nullptr, nothing.Text());
    // std::get throws if the value holds another type, so this also checks that the int32_t was
    // not widened on its way back.
    EXPECT_EQ(13, std::get<int32_t>(NativeBridge::CallStatic("com.qv.Device", "networkType").value));
}

TEST_F(NativeBridgeTest, FailuresComeBackInTheResultNamingWhatFailed) {
    NativeClass broken("com.qv.Broken");
    broken.AddStaticMethod("explode",
                           [](const NativeArgs&) -> NativeValue { throw std::runtime_error("no SDK"); });
    NativeBridge::RegisterClass(std::move(broken));
    struct Case {
        const char* className;
        const char* method;
        const char* error;
    };
    // One row for each stage at which a call can fail: finding the class, finding the method, and
    // running it. A failure in the body is prefixed with class and method, so "no SDK" becomes
    // "com.qv.Broken.explode: no SDK".
    const Case cases[] = {
        {"com.qv.Missing", "any", "native class not found: com.qv.Missing"},
        {"com.qv.Broken", "absent", "native method not found: com.qv.Broken.absent"},
        {"com.qv.Broken", "explode", "com.qv.Broken.explode: no SDK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const NativeCallResult result = NativeBridge::CallStatic(c.className, c.method);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(c.error, result.error);
        EXPECT_EQ(nullptr, result.Text());
    }
}

TEST_F(NativeBridgeTest, RegisteringAgainReplacesTheClassAndUnregisteringRemovesIt) {
    NativeClass first("com.qv.Versioned");
    first.AddStaticMethod("version", [](const NativeArgs&) { return NativeValue{std::string("1")}; });
    NativeBridge::RegisterClass(std::move(first));
    NativeClass second("com.qv.Versioned");
    second.AddStaticMethod("version", [](const NativeArgs&) { return NativeValue{std::string("2")}; });
    // The same name is registered a second time with no unregistering between, so the lookup below
    // must find the newer class and answer "2".
    NativeBridge::RegisterClass(std::move(second));
    EXPECT_EQ("2", *NativeBridge::CallStatic("com.qv.Versioned", "version").Text());
    NativeBridge::UnregisterClass("com.qv.Versioned");
    EXPECT_FALSE(NativeBridge::HasClass("com.qv.Versioned"));
    EXPECT_FALSE(NativeBridge::CallStatic("com.qv.Versioned", "version").ok);
}

TEST_F(NativeBridgeTest, TheNativeSideCallsTheInstalledProxyByNameOnItsOwnThread) {
    std::shared_ptr<FakeSdk> sdk = RegisterFakeSdk();
    auto client = std::make_shared<RecordingClient>();
    ASSERT_TRUE(NativeBridge::CallStatic(kSdkClass, "setClient", {client}).ok);
    ASSERT_EQ(client, sdk->Client());

    // Call queues the invocation on the fake's thread and returns a future. Waiting on get()
    // ensures that the client has recorded the call before Calls() is read below.
    const NativeCallResult sent =
        sdk->thread
            .Call(sdk->Client(), "sendWarningEvent",
                  {std::string("T"), std::string("F"), std::string("C"), std::string("{\"k\":1}")})
            .get();
    EXPECT_TRUE(sent.ok) << sent.error;
    const auto calls = client->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("sendWarningEvent", calls[0].method);
    EXPECT_EQ((std::vector<std::string>{"T", "F", "C", "{\"k\":1}"}), calls[0].texts);
    EXPECT_NE(std::this_thread::get_id(), calls[0].thread);

    // An unknown method and a throwing handler both arrive as failed results through the future,
    // not as exceptions from get(). The thread survives the first failure and serves the next
    // call.
    const NativeCallResult unknown = sdk->thread.Call(client, "sendPixel", {}).get();
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(std::string(kClientInterface) + " has no method sendPixel", unknown.error);
    const NativeCallResult failed = sdk->thread.Call(client, "fail", {}).get();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(std::string(kClientInterface) + ".fail: handler broke", failed.error);

    // A fake refusing its argument is a failure the caller can log.
    EXPECT_FALSE(NativeBridge::CallStatic(kSdkClass, "setClient", {std::string("not a proxy")}).ok);
}

TEST_F(NativeBridgeTest, ManyThreadsCallWhileTheClassIsReplaced) {
    std::shared_ptr<FakeSdk> sdk = RegisterFakeSdk();
    auto client = std::make_shared<RecordingClient>();
    ASSERT_TRUE(NativeBridge::CallStatic(kSdkClass, "setClient", {client}).ok);
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Counts as a failure if the class is missing even for a moment, so replacing it
                // must never leave a gap between the old class and the new one.
                if (!NativeBridge::CallStatic(kSdkClass, "setClient", {NativeValue{client}}).ok) ++failures;
                // Invokes the client directly and not through a fake, so the number of recorded
                // calls does not depend on which fake is registered at that moment.
                if (!client->Invoke("sendEvent", {std::to_string(t), std::to_string(i), std::string("{}")})
                         .ok)
                    ++failures;
            }
        });
    }
    // The returned pointer is dropped at once, which leaves the registered class as the fake's
    // owner. Replacing the class can then release a fake that a caller is still using, so a call
    // in progress has to keep what it found alive.
    for (int i = 0; i < 50; ++i) RegisterFakeSdk();  // each replaces the class under the callers
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(0, failures.load());
    // Four threads with 200 rounds each make 800 recorded calls; a smaller number would mean that
    // some were lost.
    EXPECT_EQ(800u, client->Calls().size());
}

// A native class of objects: "Counter(start)" with add(n) and the static "twice(counter)" taking one back.
NativeClass CounterClass() {
    NativeClass counter("com.qv.Counter");
    // Runs once for each NewObject, so every counter gets a value of its own. Without arguments it
    // starts at 0; a first argument that is no integer is refused before any object is made.
    counter.SetConstructor([](const NativeArgs& args) {
        int64_t start = 0;
        if (!args.empty() && !NativeInteger(args[0], start))
            throw std::invalid_argument("start must be a number");
        auto object = std::make_shared<NativeObject>("com.qv.Counter");
        // The count is owned by the closure of "add" and not by a field, so it lives as long as
        // that method does. It is atomic so that calls from several threads lose no additions.
        auto value = std::make_shared<std::atomic<int64_t>>(start);
        object->AddMethod("add", [value](const NativeArgs& a) {
            int64_t n = 0;
            NativeInteger(a.at(0), n);
            // fetch_add returns the value from before the addition, so n is added again to give
            // the new total: a counter at 40 with n = 1 returns 40 + 1 = 41.
            return NativeValue{value->fetch_add(n) + n};
        });
        object->AddMethod("fail", [](const NativeArgs&) -> NativeValue {
            throw NativeException("java.lang.IllegalStateException", "counter closed");
        });
        return object;
    });
    counter.AddStaticMethod("twice", [](const NativeArgs& args) {
        auto object = NativeObjectArg(args, 0);
        // An argument that is missing or is no object ends here as a Java-style exception with an
        // empty message, before anything is called on it.
        if (!object) throw NativeException("java.lang.NullPointerException", "");
        // The first result is dropped and the second returned, so a counter at 41 passes through
        // 42 and gives 43.
        object->Call("add", {int32_t{1}});
        return NativeValue{object->Call("add", {int32_t{1}})};
    });
    return counter;
}

TEST_F(NativeBridgeTest, ObjectsAreMadeByClassNameCalledAndPassedAsValues) {
    NativeBridge::RegisterClass(CounterClass());
    std::shared_ptr<NativeObject> counter = NativeBridge::NewObject("com.qv.Counter", {int64_t{40}});
    EXPECT_EQ("com.qv.Counter", counter->ClassName());
    EXPECT_EQ(41, std::get<int64_t>(counter->Call("add", {int32_t{1}})));
    // An object crosses as an argument and as a result, the same object both ways.
    EXPECT_EQ(43, std::get<int64_t>(NativeBridge::CallStaticOrThrow("com.qv.Counter", "twice", {counter})));

    NativeClass player{std::string(NativeBridge::kPlayerClass)};
    // The activity is just an object stored in a static field under a known name, so the counter
    // can stand in for one. The checks below compare shared pointers, which proves identity and
    // not merely equal content.
    player.AddStaticField(std::string(NativeBridge::kCurrentActivityField), counter);
    NativeBridge::RegisterClass(std::move(player));
    const NativeCallResult activity =
        NativeBridge::GetStaticField(NativeBridge::kPlayerClass, NativeBridge::kCurrentActivityField);
    ASSERT_TRUE(activity.ok) << activity.error;
    EXPECT_EQ(counter, std::get<std::shared_ptr<NativeObject>>(activity.value));
    EXPECT_EQ(counter, NativeBridge::CurrentActivity());
    // Fields fail in the same order as methods: a known class without the field names class and
    // field, while an unknown class is reported before the field is looked at.
    EXPECT_EQ("native field not found: engine.HeadlessPlayer.nothing",
              NativeBridge::GetStaticField(NativeBridge::kPlayerClass, "nothing").error);
    EXPECT_EQ("native class not found: com.qv.Missing",
              NativeBridge::GetStaticField("com.qv.Missing", "f").error);
}

TEST_F(NativeBridgeTest, ThrowingFormsHandOnWhatTheNativeSideThrowsUnchanged) {
    NativeBridge::RegisterClass(CounterClass());
    NativeClass plain("com.qv.Plain");
    plain.AddStaticMethod("fail", [](const NativeArgs&) -> NativeValue {
        throw NativeException("java.lang.SecurityException", "denied");
    });
    NativeBridge::RegisterClass(std::move(plain));
    const std::shared_ptr<NativeObject> counter = NativeBridge::NewObject("com.qv.Counter");
    struct Case {
        const char* label;
        std::function<void()> call;
        const char* className;
        const char* what;
    };
    // The first two rows throw from the called code, the rest from the bridge's own lookups.
    // Lookup failures use the Java exception names too, so a caller can handle both kinds with one
    // catch. In each row what() is the class name, a colon and the message.
    const Case cases[] = {
        {"static method", [] { NativeBridge::CallStaticOrThrow("com.qv.Plain", "fail"); },
         "java.lang.SecurityException", "java.lang.SecurityException: denied"},
        {"instance method", [&] { counter->Call("fail"); }, "java.lang.IllegalStateException",
         "java.lang.IllegalStateException: counter closed"},
        {"missing class", [] { NativeBridge::CallStaticOrThrow("com.qv.Missing", "any"); },
         "java.lang.ClassNotFoundException", "java.lang.ClassNotFoundException: com.qv.Missing"},
        {"missing static method", [] { NativeBridge::CallStaticOrThrow("com.qv.Plain", "absent"); },
         "java.lang.NoSuchMethodError",
         "java.lang.NoSuchMethodError: no static method absent in com.qv.Plain"},
        {"missing instance method", [&] { counter->Call("absent"); }, "java.lang.NoSuchMethodError",
         "java.lang.NoSuchMethodError: no method absent in com.qv.Counter"},
        {"no constructor", [] { NativeBridge::NewObject("com.qv.Plain"); }, "java.lang.NoSuchMethodError",
         "java.lang.NoSuchMethodError: no constructor of com.qv.Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // Only NativeException is caught below, so an exception of another type leaves the
            // loop and fails the test.
            c.call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const NativeException& e) {
            EXPECT_EQ(c.className, e.ClassName());
            EXPECT_STREQ(c.what, e.what());
        }
    }
    // A constructor refusing its arguments throws what it throws.
    EXPECT_THROW(NativeBridge::NewObject("com.qv.Counter", {std::string("x")}), std::invalid_argument);
    // The forms that never throw give the same failures as results.
    EXPECT_EQ("com.qv.Counter.fail: java.lang.IllegalStateException: counter closed",
              counter->TryCall("fail").error);
    // The result form puts the class and method in front of the exception's own text, which
    // already starts with the Java class name.
    EXPECT_EQ("com.qv.Plain.fail: java.lang.SecurityException: denied",
              NativeBridge::CallStatic("com.qv.Plain", "fail").error);
}

TEST(NativeAttachTest, AttachmentIsPerThreadAndNativeThreadsStartAttached) {
    // Starts from a known state, since earlier code on this thread may have attached it.
    NativeBridge::DetachCurrentThread();
    EXPECT_FALSE(NativeBridge::IsCurrentThreadAttached());
    NativeBridge::AttachCurrentThread();
    // Starts as true, the opposite of what is expected, so the check passes only if the other
    // thread really wrote its answer. onNative below starts as false for the same reason.
    bool otherThread = true;
    std::thread([&] { otherThread = NativeBridge::IsCurrentThreadAttached(); }).join();
    EXPECT_TRUE(NativeBridge::IsCurrentThreadAttached());
    EXPECT_FALSE(otherThread);

    NativeThread native("Attached");
    bool onNative = false;
    std::atomic<bool> ran{false};
    // Wraps a function as a proxy with a "run" method, so it goes through the same Call as any
    // client. Waiting on get() orders the writes to the captured locals before they are read.
    auto runnable = std::make_shared<NativeRunnable>([&] {
        onNative = NativeBridge::IsCurrentThreadAttached();
        ran = true;
    });
    EXPECT_EQ(NativeRunnable::kInterfaceName, runnable->InterfaceName());
    EXPECT_TRUE(native.Call(runnable, "run", {}).get().ok);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(onNative);
    NativeBridge::DetachCurrentThread();
}

TEST(NativeThreadTest, RunsTasksInOrderLogsFailuresAndDrainsBeforeJoining) {
    // Created before the thread starts, so that the error logged from that thread is captured.
    LogCapture log;
    std::vector<int> order;  // written by the thread only; read after WaitIdle or the join
    {
        NativeThread thread("Ordered");
        for (int i = 0; i < 50; ++i) thread.Post([&order, i] { order.push_back(i); });
        // The exception must end only this task. The next one adding 50 shows that the thread goes
        // on with its queue.
        thread.Post([] { throw std::runtime_error("task broke"); });
        thread.Post([&order] { order.push_back(50); });
        // Makes it valid to read order while the thread is still alive. By now 52 tasks have run
        // and 51 of them added a number, 0 to 50.
        thread.WaitIdle();
        EXPECT_EQ(51u, order.size());
        // Nothing waits for these 49 tasks, so the thread's destructor has to run them all before
        // it joins. If it dropped the queue, order would hold fewer than 100 numbers.
        for (int i = 51; i < 100; ++i) thread.Post([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(100u, order.size());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(i, order[i]);
    EXPECT_TRUE(log.Contains(LogType::Error, "Native thread task failed: task broke"));
}

}  // namespace
}  // namespace engine
