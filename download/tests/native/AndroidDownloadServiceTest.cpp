// The download notification on the SDK stand-in's DownloadManager: which Java calls each operation makes and
// in what order, what the start flag lets through, what Dispose and destruction leave, which thread is
// attached for a call and which is left as it was, and where an exception from the native side ends up.
#include "download/native/AndroidDownloadService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/native/NativeDownloadService.h"
#include "engine/core/Log.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeThread.h"
#include "platform/standin/SdkStandIn.h"

namespace QVFramework::Download {
namespace {

using standin::SdkStandIn;

class AndroidDownloadServiceTest : public ::testing::Test {
  protected:
    // Installed before a test creates a service, because Create looks for the SDK class.
    AndroidDownloadServiceTest() { standIn_.Install(); }

    // Keeps only calls to the download manager class, so that the counts and indexes in the tests
    // do not depend on calls to other targets.
    std::vector<standin::CallRecord> Calls() const {
        std::vector<standin::CallRecord> calls;
        for (const standin::CallRecord& call : standIn_.Calls())
            if (call.target == SdkStandIn::kDownloadManagerClass) calls.push_back(call);
        return calls;
    }
    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const standin::CallRecord& call : Calls()) methods.push_back(call.method);
        return methods;
    }
    // The method throws from now on, until another answer is set. The call is recorded all the
    // same.
    void Throw(const std::string& method, const std::string& message) {
        ASSERT_TRUE(standIn_.SetDownloadManagerAnswer(
            method, standin::Answer::Throwing({"java.lang.IllegalStateException", message})));
    }
    // Passes the calling thread's id, which makes the test thread the owner.
    static std::unique_ptr<AndroidDownloadService> Service() {
        return std::make_unique<AndroidDownloadService>(NativeDownloadService::CurrentThreadId());
    }
    // Runs work on a new thread of the client's (not attached) and waits for it.
    static void OnOtherThread(const std::function<void()>& work) { std::thread(work).join(); }

    SdkStandIn standIn_;
};

TEST_F(AndroidDownloadServiceTest, CreateGivesItOnlyWhereTheSdkClassIsThere) {
    EXPECT_NE(nullptr, dynamic_cast<AndroidDownloadService*>(NativeDownloadService::Create(1).get()));
    // Without the class, Create still returns an object, only of another type, so callers need no
    // null check.
    engine::NativeBridge::UnregisterClass(SdkStandIn::kDownloadManagerClass);
    const std::unique_ptr<INativeDownloadService> silent = NativeDownloadService::Create(1);
    ASSERT_NE(nullptr, silent);
    EXPECT_EQ(nullptr, dynamic_cast<AndroidDownloadService*>(silent.get()));
}

TEST_F(AndroidDownloadServiceTest, EachOperationMakesItsJavaCallsInOrderAndProgressOnlyWhileStarted) {
    struct Case {
        const char* name;
        std::function<void(INativeDownloadService&)> run;
        // What run itself causes; the stop from the closing Dispose is added in the loop.
        std::vector<std::string> calls;
    };
    // Tries both ways of sending progress, so each case shows that the start flag governs the two
    // alike.
    const auto progress = [](INativeDownloadService& service) {
        service.SendShowMessage(1, 2, 3);
        service.SendShowMessageEngineThread(1, 2, 3);
    };
    const Case cases[] = {
        {"before the start", progress, {}},
        {"started",
         [&](INativeDownloadService& s) {
             s.StartDownload();
             progress(s);
         },
         {"startDownload", "sendShowMessage", "sendShowMessage"}},
        {"after a stop",
         [&](INativeDownloadService& s) {
             s.StartDownload();
             s.StopDownload();
             progress(s);
         },
         {"startDownload", "stopDownload"}},
        {"after success",
         [&](INativeDownloadService& s) {
             // Success and failure first stop the download, which also turns the flag off; that is
             // why the progress after them is dropped.
             s.StartDownload();
             s.ShowSuccess();
             progress(s);
         },
         {"startDownload", "stopDownload", "showSuccess"}},
        {"after failure",
         [&](INativeDownloadService& s) {
             s.StartDownload();
             s.ShowFailed();
             progress(s);
         },
         {"startDownload", "stopDownload", "showFailed"}},
        {"disposed twice",
         [&](INativeDownloadService& s) {
             // The second Dispose must add no second stopDownload.
             s.StartDownload();
             s.Dispose();
             s.Dispose();
         },
         {"startDownload", "stopDownload"}},
        {"started after Dispose",
         [&](INativeDownloadService& s) {
             // After Dispose the flag can still be set, but no call gets through to Java: not the
             // start, not the progress and not the success.
             s.Dispose();
             s.StartDownload();
             EXPECT_TRUE(dynamic_cast<AndroidDownloadService&>(s).Started());
             progress(s);
             s.ShowSuccess();
         },
         {"stopDownload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn_.ClearCalls();
        {
            const std::unique_ptr<AndroidDownloadService> service = Service();
            c.run(*service);
            // The destructor runs right after this and must add nothing more.
            service->Dispose();
        }
        std::vector<std::string> expected = c.calls;
        // Dispose calls stopDownload even when the download never started or was stopped before,
        // so a case such as start and stop ends with two stops. The two cases that dispose within
        // run have already used up their only one.
        const bool stopsAtDispose = expected.empty() || expected.front() != "stopDownload";
        if (stopsAtDispose && std::string(c.name) != "disposed twice") expected.push_back("stopDownload");
        EXPECT_EQ(expected, Methods());
    }
    standIn_.ClearCalls();
    // The temporary dies at the end of this statement, so the destructor has run before the calls
    // are read.
    Service()->StartDownload();  // destroyed without Dispose: stopped once
    EXPECT_EQ((std::vector<std::string>{"startDownload", "stopDownload"}), Methods());
}

TEST_F(AndroidDownloadServiceTest, ProgressCarriesTheThreeNumbersAsWideIntegers) {
    const std::unique_ptr<AndroidDownloadService> service = Service();
    service->StartDownload();
    // 21474836480 does not fit in 32 bits, so narrowing on the way to Java would change the
    // number.
    const int64_t big = int64_t{5} << 32;
    OnOtherThread([&] { service->SendShowMessage(big, big + 1, 4096); });
    const std::vector<standin::CallRecord> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    // Entry 0 is startDownload. The expected 4096 is spelled as int64_t because the arguments are
    // compared with their types.
    EXPECT_EQ((engine::NativeArgs{big, big + 1, int64_t{4096}}), calls[1].args);
}

TEST_F(AndroidDownloadServiceTest, OnlyAThreadThatWasNotAttachedIsAttachedForTheCallAndDetachedAfter) {
    const std::unique_ptr<AndroidDownloadService> service = Service();
    service->StartDownload();  // the owner: left as it is
    service->SendShowMessageEngineThread(1, 1, 1);
    // Starts as true so that the check below fails if the thread never sets it.
    bool attachedAfter = true;
    OnOtherThread([&] {
        service->SendShowMessage(2, 2, 2);
        service->SendShowMessageEngineThread(3, 3, 3);
        service->StopDownload();
        service->StartDownload();
        attachedAfter = engine::NativeBridge::IsCurrentThreadAttached();
    });
    EXPECT_FALSE(attachedAfter);
    bool sdkThreadAttached = false;
    {
        engine::NativeThread sdkThread("SdkOwnThread");  // attached by the native side itself
        sdkThread.Post([&] {
            service->SendShowMessage(4, 4, 4);
            service->ShowSuccess();
            sdkThreadAttached = engine::NativeBridge::IsCurrentThreadAttached();
        });
        // Waits for the posted work, which writes to a local of this test.
        sdkThread.WaitIdle();
    }
    // This thread was attached before the calls, so the service must not detach it.
    EXPECT_TRUE(sdkThreadAttached);
    const std::vector<standin::CallRecord> calls = Calls();
    // Two calls from the owner, four from the plain thread, and three from the SDK's thread, where
    // ShowSuccess makes two: stopDownload and showSuccess.
    ASSERT_EQ(9u, calls.size());
    EXPECT_FALSE(calls[0].attached);  // owner thread, as the host has it
    EXPECT_FALSE(calls[1].attached);
    for (size_t i = 2; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].method);
        EXPECT_TRUE(calls[i].attached);
        EXPECT_NE(std::this_thread::get_id(), calls[i].thread);
    }
    EXPECT_FALSE(engine::NativeBridge::IsCurrentThreadAttached());
}

TEST_F(AndroidDownloadServiceTest, ProgressHandsTheExceptionOnWhileTheOthersLogItAndKeepTheirState) {
    const std::unique_ptr<AndroidDownloadService> service = Service();
    Throw("startDownload", "no notification channel");
    engine::LogCapture log;
    service->StartDownload();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "no notification channel"));
    // The flag is set only once the Java call has succeeded.
    EXPECT_FALSE(service->Started());

    // A default answer ends the throwing, so the next start goes through.
    standIn_.SetDownloadManagerAnswer("startDownload", standin::Answer{});
    service->StartDownload();
    Throw("sendShowMessage", "progress refused");
    bool passedOn = false;
    OnOtherThread([&] {
        try {
            service->SendShowMessage(1, 2, 3);
        } catch (const engine::NativeException& e) {
            passedOn = e.Message() == "progress refused";
        }
        // The thread has to be detached on the way out of an exception as well.
        EXPECT_FALSE(engine::NativeBridge::IsCurrentThreadAttached());
    });
    EXPECT_TRUE(passedOn);
    EXPECT_NO_THROW(service->SendShowMessageEngineThread(1, 2, 3));
    // The start and the engine thread's progress; the exception handed to the caller was not
    // logged too.
    EXPECT_EQ(2u, log.Count(engine::LogType::Exception));

    Throw("stopDownload", "stop refused");
    service->ShowFailed();  // stopDownload threw: showFailed never called, still shown
    // The stop did not go through, so the service still counts as started.
    EXPECT_TRUE(service->Started());
    EXPECT_EQ(3u, log.Count(engine::LogType::Exception));
}

TEST_F(AndroidDownloadServiceTest, DestructionWithoutDisposeLogsWhatTheStopThrows) {
    Throw("stopDownload", "gone at exit");
    engine::LogCapture log;
    {
        // The scope makes the destructor run while the log is being captured. An exception leaving
        // a destructor would end the process, so it has to be logged there.
        const std::unique_ptr<AndroidDownloadService> service = Service();
        service->StartDownload();
    }
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "gone at exit"));
    // The failing stop was tried once and not repeated.
    EXPECT_EQ((std::vector<std::string>{"startDownload", "stopDownload"}), Methods());
}

TEST_F(AndroidDownloadServiceTest, ForceDisableMakesEveryOperationReturnAtOnce) {
    // A static flag shared by every service in the process, so it must be turned off again for the
    // tests that follow.
    AndroidDownloadService::ForceDisable = true;
    {
        // The scope destroys the service while the flag is still set; otherwise its destructor
        // could make a call of its own.
        const std::unique_ptr<AndroidDownloadService> service = Service();
        service->StartDownload();
        service->SendShowMessageEngineThread(1, 2, 3);
        service->ShowSuccess();
        service->Dispose();
    }
    AndroidDownloadService::ForceDisable = false;
    EXPECT_TRUE(Methods().empty());
}

}  // namespace
}  // namespace QVFramework::Download
