/*
 * Owns the scripts' channels and the link to the one shared network client. Init obtains the
 * client and has to run before channels are made, because a new channel is handed the client
 * pointer as it stands. Update drives the channels in list order, and Destroy closes them before
 * it gives the client up.
 */
#include "net/script/WNetManager.h"

#include <algorithm>

#include "frame/facade/ManagerCallCapture.h"
#include "net/client/WNetClient.h"
#include "net/client/WNetConfiguration.h"
#include "net/script/WNetChannel.h"

namespace QV {

WNetManager::WNetManager() : serial_(ManagerCallCapture::NextInstanceSerial()) {}

WNetManager::~WNetManager() = default;

void WNetManager::Init() {
    ManagerCallCapture::Record(kName, "Init", serial_);
    netClient_ = &WNet::WNetClient::Instance();
    netClient_->Init();
    WNet::WNetConfiguration configuration;
    configuration.SetServiceType(WNet::WNetServiceType::TCPService);
    configuration.SetThreadName(std::string(kThreadName));
    netClient_->SetupService(configuration);  // keeps a service the request/reply client made first
    netClient_->Start();
}

void WNetManager::Update() {
    ManagerCallCapture::Record(kName, "Update", serial_);
    // By index, re-reading the size: a callback may create or destroy channels.
    for (size_t i = 0; i < channels_.size(); ++i) {
        std::shared_ptr<WNetChannel> channel = channels_[i];  // alive through its own callbacks
        // A channel appended by a callback is reached in this same pass, since the loop tests the
        // current size.
        channel->Update();
    }
}

std::shared_ptr<WNetChannel> WNetManager::CreateSocketChannel(const std::string& connectId, bool asyncRead) {
    auto channel = std::make_shared<WNetChannel>(connectId, netClient_, asyncRead);
    channels_.push_back(channel);
    return channel;
}

bool WNetManager::DestroySocketChannel(const std::string& connectId) {
    auto it = std::find_if(channels_.begin(), channels_.end(),
                           [&](const auto& channel) { return channel->ConnectId() == connectId; });
    if (it != channels_.end()) {
        // Erasing drops the list's reference and invalidates the iterator, so this copy keeps the
        // channel alive for Close.
        std::shared_ptr<WNetChannel> channel = *it;
        channels_.erase(it);
        channel->Close();
    }
    return true;
}

void WNetManager::Destroy() {
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    // Emptied before the first Close, so Channels() already reads empty while the local vector
    // keeps the channels alive.
    std::vector<std::shared_ptr<WNetChannel>> channels = std::move(channels_);
    channels_.clear();
    for (const auto& channel : channels) {
        channel->Close();
    }
    if (netClient_ != nullptr) {
        netClient_->Shutdown();
        // Null marks the client as given back; a repeated Destroy then skips Shutdown.
        netClient_ = nullptr;
    }
    ClearInstance();  // last: may destroy this manager
}

}  // namespace QV
