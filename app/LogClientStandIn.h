#pragma once
// Until the platform bridge exists: the log part of its start reply (a fake native log class, the SDK's
// synchronous call, the device record), which gets the log client from Stagework and starts it.

#include <optional>
#include <string>
#include <string_view>

#include "net/log/InitInfo.h"

namespace app {

// The SDK's synchronous call as the log client asks it: "AppVersion", "Event_getChannelId",
// "Utils_isEmulator" and "Utils_netSignal"; nothing for any other action.
std::optional<std::string> StandInCallFunction(std::string_view action, std::string_view argsJson);

// The device record the bridge fills from the SDK's device class; no real device identifiers on this host.
QV::Log::DeviceInfo StandInDeviceInfo();

// Installs what the bridge's native side holds: the fake "com.qv.wlibrary.model.wlog.WLogClient". At
// start-up after the libraries' Installs, in the same list.
void InstallLogClientStandIn();

// Engine load, before the first scene: the log client is made (its store checked, its thread started) and
// takes the application identifier as its bundle id.
void CreateLogClient();

// The start reply: registers the log client with Stagework for its frames and shutdown, starts its Init
// without waiting and reports "OnNativeInit". Main thread, after Stagework exists.
void StartLogClient();

}  // namespace app
