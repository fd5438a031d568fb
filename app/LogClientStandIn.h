#pragma once
// Until the SDK facade exists: the log part of its start reply, which gets the log client from Stagework and
// starts it with the SDK's synchronous call and the device record. The native side it talks to is the
// platform library's stand-in (standin::SdkStandIn).

#include <optional>
#include <string>
#include <string_view>

#include "net/log/InitInfo.h"

namespace app {

// The SDK facade's synchronous call as the log client asks it: "AppVersion" answered by the client itself,
// every other action by the native side's callFunc; nothing when the native side has no answer or throws.
std::optional<std::string> StandInCallFunction(std::string_view action, std::string_view argsJson);

// The device record as the SDK's start fills it from the native device class.
QV::Log::DeviceInfo StandInDeviceInfo();

// Engine load, before the first scene: the log client is made (its store checked, its thread started) and
// takes the application identifier as its bundle id.
void CreateLogClient();

// The start reply: registers the log client with Stagework for its frames and shutdown, starts its Init
// without waiting and reports "OnNativeInit". Main thread, after Stagework exists.
void StartLogClient();

}  // namespace app
