#include "net/log/WLogClientAndroidImpl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Log.h"
#include "engine/native/NativeBridge.h"
#include "frame/util/QVUtility.h"
#include "net/log/WLogClient.h"

namespace QV::Log {

namespace {

using engine::NativeArgs;
using engine::NativeTextArg;
using engine::NativeValue;
using QVFramework::QVUtility;

// A missing or non-text argument reads as empty, as a null Java string would.
std::string TextArg(const NativeArgs& args, size_t index) {
    const std::string* text = NativeTextArg(args, index);
    return text != nullptr ? *text : std::string();
}

std::string ModelName(const NativeArgs& args) {
    return QVUtility::Format("{0}:{1}", TextArg(args, 0), TextArg(args, 1));
}

NativeValue SendPlain(const NativeArgs& args) {
    // Every plain method is an info record, whatever the SDK meant by it.
    WLogClient::ReportInfo(WLogClient::TagSdk, ModelName(args), TextArg(args, 2));
    return {};
}

std::mutex gSetupMutex;
bool gSetUp = false;  // guarded by gSetupMutex

}  // namespace

WLogClientAndroidImpl::WLogClientAndroidImpl() : NativeProxy(kInterfaceName) {
    Handle("sendEvent", SendPlain);
    Handle("sendCacheEvent", SendPlain);
    Handle("sendFlexibleEvent", SendPlain);
    Handle("sendWarningEvent", [](const NativeArgs& args) {
        WLogClient::ReportErrorWithCode("sdk_error", ModelName(args), TextArg(args, 2), TextArg(args, 3));
        return NativeValue{};
    });
    Handle("sendReportEvent", [](const NativeArgs& args) {
        // A text that is no JSON object throws, which the native side sees as a failed call.
        WLogClient::ReportEvent(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2), TextArg(args, 3));
        return NativeValue{};
    });
}

bool WLogClientAndroidImpl::SetupAndroidLogImpl() {
    std::lock_guard lock(gSetupMutex);
    if (gSetUp) return true;
    const engine::NativeCallResult result = engine::NativeBridge::CallStatic(
        kClientClassName, "setClient",
        {std::shared_ptr<engine::NativeProxy>(std::make_shared<WLogClientAndroidImpl>())});
    if (!result.ok) {
        engine::Log::Exception("WLogClientAndroidImpl setClient failed: " + result.error);
        return false;
    }
    gSetUp = true;
    return true;
}

void WLogClientAndroidImpl::ForgetClient() {
    std::lock_guard lock(gSetupMutex);
    gSetUp = false;
}

}  // namespace QV::Log
