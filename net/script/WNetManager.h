#pragma once
// The facade's network manager: the scripts' channels to the game server, on the shared client's TCP service.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/facade/ManagerBase.h"

namespace QV::WNet {
class WNetClient;
}

namespace QV {

class WNetChannel;

class WNetManager : public SingleManager<WNetManager> {
  public:
    static constexpr std::string_view kName = "WNetManager";
    static constexpr std::string_view kThreadName = "WNetTCPService";

    WNetManager();
    ~WNetManager() override;

    // Takes a client reference and sets up the TCP service unless one exists.
    void Init() override;
    // Closes every channel, drops the client reference (the services stop when it was the last) and the
    // single instance.
    void Destroy() override;
    void Update() override;

    // The channel is shared with the caller (the script that keeps it); no check for a repeated id.
    std::shared_ptr<WNetChannel> CreateSocketChannel(const std::string& connectId, bool asyncRead);
    // Closes and removes the first channel of that id; true in every case.
    bool DestroySocketChannel(const std::string& connectId);

    WNet::WNetClient* NetClient() const { return netClient_; }
    std::uint64_t RoleId() const { return roleId_; }
    void SetRoleId(std::uint64_t roleId) { roleId_ = roleId; }
    const std::vector<std::shared_ptr<WNetChannel>>& Channels() const { return channels_; }

  private:
    WNet::WNetClient* netClient_ = nullptr;  // the process registry, referenced from Init to Destroy
    std::uint64_t roleId_ = 0;
    std::vector<std::shared_ptr<WNetChannel>> channels_;
    int serial_;  // for the facade's call capture, which checks the managers' order
};

}  // namespace QV
