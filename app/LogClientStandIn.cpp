/*
 * Makes the log client, then starts it with what it needs to ask about its surroundings.
 * CreateLogClient comes first and sets the bundle id; StartLogClient later passes Init the device
 * record and StandInCallFunction, the callback that turns an action name and JSON arguments into
 * an optional answer.
 */
#include "app/LogClientStandIn.h"

#include <exception>

#include "engine/content/Application.h"
#include "frame/root/Stagework.h"
#include "net/log/WLogClient.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/device/DeviceUtility.h"

namespace app {

namespace {

// The SDK configuration of the sample: test environment (0), hence the sandbox endpoints.
constexpr const char* kGameCode = "2006";
constexpr const char* kChannel = "sample";
constexpr bool kSandbox = true;

}  // namespace

std::optional<std::string> StandInCallFunction(std::string_view action, std::string_view argsJson) {
    if (action == "AppVersion") return engine::Application::Version();
    // Only exceptions derived from std::exception become an empty answer; anything else thrown by
    // the native call passes on to the caller.
    try {
        return QV::NativeCore::EventServiceCall::NativeCallWithReturn(std::string(action),
                                                                      std::string(argsJson));
    } catch (const std::exception&) {
        return std::nullopt;  // the log client goes on without the answer
    }
}

QV::Log::DeviceInfo StandInDeviceInfo() {
    QV::Log::DeviceInfo device;
    QV::NativeCore::DeviceUtility::SetWlogClientDeviceInfo(device);
    return device;
}

void CreateLogClient() {
    QV::Log::WLogClient::CreateWLogClient();
    QV::Log::WLogClient::UpdateBundleId(engine::Application::Identifier());
}

void StartLogClient() {
    const QV::Log::DeviceInfo device = StandInDeviceInfo();
    QVFramework::Stagework* root = QVFramework::Stagework::Instance();
    // Without a Stagework root there is no module lookup and the singleton is used directly, so
    // Init is called either way.
    QV::Log::WLogClient* client =
        root != nullptr ? root->GetModule<QV::Log::WLogClient>() : &QV::Log::WLogClient::Instance();
    client->Init(kGameCode, engine::Application::Identifier(), engine::Application::Version(), kChannel,
                 kSandbox, &device, &StandInCallFunction);
    QV::Log::WLogClient::ReportInfo(QV::Log::WLogClient::TagSdk, "OnNativeInit", "{}");
}

}  // namespace app
