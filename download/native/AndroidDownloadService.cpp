/*
 * Turns notification calls into static Java calls and keeps the state that decides whether they go
 * out. Start, stop and end calls run through Guarded, which attaches a foreign thread, makes the
 * calls and turns an exception into false; start_ changes only after true. Progress goes out only
 * while start_ is set. After Dispose service_ is false, so later operations reach no Java code.
 */
#include "download/native/AndroidDownloadService.h"

#include <exception>

#include "download/common/Log.h"
#include "download/native/NativeDownloadService.h"
#include "engine/native/NativeBridge.h"

namespace QVFramework::Download {

namespace {

// Attaches the calling thread for one call when it needs it and is not attached yet; detaches only what it
// attached.
class AttachScope {
  public:
    explicit AttachScope(bool needed) {
        if (needed && !engine::NativeBridge::IsCurrentThreadAttached()) {
            engine::NativeBridge::AttachCurrentThread();
            attachedHere_ = true;
        }
    }
    ~AttachScope() {
        if (attachedHere_) engine::NativeBridge::DetachCurrentThread();
    }
    AttachScope(const AttachScope&) = delete;
    AttachScope& operator=(const AttachScope&) = delete;

  private:
    bool attachedHere_ = false;
};

void CallJava(std::string_view method, const engine::NativeArgs& args = {}) {
    engine::NativeBridge::CallStaticOrThrow(AndroidDownloadService::kJavaClass, method, args);
}

}  // namespace

AndroidDownloadService::AndroidDownloadService(int engineThreadId)
    : service_(engine::NativeBridge::HasClass(kJavaClass)), threadId_(engineThreadId) {}

AndroidDownloadService::~AndroidDownloadService() {
    if (disposed_.exchange(true)) return;
    // Guarded attaches the thread before its own try block, so an exception from attaching would
    // pass through StopDownload. It has to end here, because leaving a destructor would terminate
    // the process.
    try {
        StopDownload();
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

template <typename Calls>
bool AndroidDownloadService::Guarded(Calls&& calls) {
    const AttachScope attach(NativeDownloadService::CurrentThreadId() != threadId_);
    try {
        // With the class absent or dropped nothing is called, yet the result is true, so start_
        // still follows the requested state.
        if (service_) calls();
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        return false;
    }
}

void AndroidDownloadService::Progress(int64_t currentLength, int64_t totalLength, int64_t speed) {
    if (service_) CallJava("sendShowMessage", {currentLength, totalLength, speed});
}

void AndroidDownloadService::SendShowMessageEngineThread(int64_t currentLength, int64_t totalLength,
                                                         int64_t speed) {
    if (ForceDisable || !start_) return;
    Guarded([&] { Progress(currentLength, totalLength, speed); });
}

void AndroidDownloadService::SendShowMessage(int64_t currentLength, int64_t totalLength, int64_t speed) {
    if (ForceDisable || !start_) return;
    // Unlike Guarded this has no catch; the scope object still detaches while an exception travels
    // to the caller.
    const AttachScope attach(true);
    Progress(currentLength, totalLength, speed);
}

void AndroidDownloadService::StartDownload() {
    if (ForceDisable) return;
    if (Guarded([] { CallJava("startDownload"); })) start_ = true;
}

void AndroidDownloadService::StopDownload() {
    if (ForceDisable) return;
    if (Guarded([] { CallJava("stopDownload"); })) start_ = false;
}

void AndroidDownloadService::ShowSuccess() {
    ShowEnd("showSuccess");
}

void AndroidDownloadService::ShowFailed() {
    ShowEnd("showFailed");
}

void AndroidDownloadService::ShowEnd(std::string_view endMethod) {
    if (ForceDisable) return;
    // Both calls share one Guarded run, so the thread is attached once. If stopping throws, the
    // end state is not shown and start_ keeps its value.
    if (Guarded([endMethod] {
            CallJava("stopDownload");
            CallJava(endMethod);
        }))
        start_ = false;
}

void AndroidDownloadService::Dispose() {
    if (ForceDisable || disposed_.exchange(true)) return;
    // Has to come before service_ is cleared, otherwise Guarded would skip the Java call and the
    // notification would stay.
    StopDownload();
    service_ = false;
}

}  // namespace QVFramework::Download
