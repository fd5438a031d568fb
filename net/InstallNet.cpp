/*
 * Connects the network code to the rest of the program in two stages. Settings are loaded first,
 * and only when every group has loaded are the factory, manager, provider, sinks and script
 * classes put in place. A refused setting therefore returns false before anything has been
 * installed.
 */
#include "net/InstallNet.h"

#include <string_view>

#include "assets/addressables/AssetReportSink.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "net/client/WNetClient.h"
#include "net/dns/DnsSettings.h"
#include "net/http/HttpPackageSettings.h"
#include "net/log/LogUploader.h"
#include "net/log/WLogClient.h"
#include "net/log/WLogClientReportSink.h"
#include "net/script/WNetManager.h"
#include "net/session/TCPConnection.h"
#include "net/websocket/WebsocketServiceManager.h"
#include "net/wire/WNetSettings.h"
#include "net/wrap_Net.h"

namespace QV {

bool InstallNet(const engine::PackageSettings& settings, std::string* error) {
    // The chain stops at the first loader that refuses, so the later ones do not run and cannot
    // overwrite its error.
    if (!WNet::WNetSettings::Load(settings, error) || !Dns::DnsSettings::Load(settings, error) ||
        !Log::WLogClientSettings::Load(settings, error) ||
        !Http::HttpPackageSettings::Load(settings, error) || !Log::LogUploadSettings::Load(settings, error))
        return false;
    WNet::TCPService::TCPConnection::InstallAsDefaultFactory();
    QVFacade::Install<WNetManager>();
    WNet::WebsocketServiceManager::InstallServiceProvider(WNet::WNetClient::Instance());
    // The network's and the asset library's reports become log records.
    Log::InstallWLogClientReportSink();
    // The lambda captures nothing, so it holds no reference to this call's arguments.
    AssetReportSink::Install([](std::string_view type, std::string_view name, std::string_view extra) {
        Log::WLogClient::ReportError(type, name, extra);
    });
    FrameHooks::Current().AddScriptClasses(&RegisterNetScriptClasses);
    return true;
}

}  // namespace QV
