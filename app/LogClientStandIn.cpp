#include "app/LogClientStandIn.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/content/Application.h"
#include "engine/native/Internet.h"
#include "engine/native/NativeBridge.h"
#include "frame/root/Stagework.h"
#include "net/log/WLogClient.h"
#include "net/log/WLogClientAndroidImpl.h"

namespace app {

namespace {

// The SDK configuration of the sample: test environment (0), hence the sandbox endpoints.
constexpr const char* kGameCode = "2006";
constexpr const char* kChannel = "sample";
constexpr bool kSandbox = true;

// The fake SDK keeps the client's proxy, as the native side would to call it from its own thread.
std::mutex gProxyMutex;
std::shared_ptr<engine::NativeProxy> gLogProxy;  // guarded by gProxyMutex

}  // namespace

void InstallLogClientStandIn() {
    engine::NativeClass logClass(QV::Log::WLogClientAndroidImpl::kClientClassName);
    logClass.AddStaticMethod("setClient", [](const engine::NativeArgs& args) {
        std::shared_ptr<engine::NativeProxy> proxy = engine::NativeProxyArg(args, 0);
        if (proxy == nullptr || proxy->InterfaceName() != QV::Log::WLogClientAndroidImpl::kInterfaceName)
            throw std::invalid_argument("setClient needs a com.qv.wlibrary.model.wlog.IWLogClient");
        std::lock_guard lock(gProxyMutex);
        gLogProxy = std::move(proxy);
        return engine::NativeValue{};
    });
    engine::NativeBridge::RegisterClass(std::move(logClass));
}

std::optional<std::string> StandInCallFunction(std::string_view action, std::string_view /*argsJson*/) {
    if (action == "AppVersion") return engine::Application::Version();
    if (action == "Event_getChannelId") return std::string(kChannel);
    if (action == "Utils_isEmulator") return std::string("false");
    if (action == "Utils_netSignal")
        return std::string(R"({"signalStrength":4,"downBandWith":100,"upBandWith":50})");
    return std::nullopt;
}

QV::Log::DeviceInfo StandInDeviceInfo() {
    QV::Log::DeviceInfo device;
    device.device_model = "qvclient";
    device.device_name = "headless";
    device.os_version = "linux";
    device.language = "en";
    device.network_type = std::to_string(static_cast<int>(engine::Internet::Reachability()));
    device.app_version = engine::Application::Version();
    return device;
}

void CreateLogClient() {
    QV::Log::WLogClient::CreateWLogClient();
    QV::Log::WLogClient::UpdateBundleId(engine::Application::Identifier());
}

void StartLogClient() {
    const QV::Log::DeviceInfo device = StandInDeviceInfo();
    QVFramework::Stagework* root = QVFramework::Stagework::Instance();
    QV::Log::WLogClient* client =
        root != nullptr ? root->GetModule<QV::Log::WLogClient>() : &QV::Log::WLogClient::Instance();
    client->Init(kGameCode, engine::Application::Identifier(), engine::Application::Version(), kChannel,
                 kSandbox, &device, &StandInCallFunction);
    QV::Log::WLogClient::ReportInfo(QV::Log::WLogClient::TagSdk, "OnNativeInit", "{}");
}

}  // namespace app
