#pragma once
// The commands that callers hand to the network thread of TCPChannelService. Each blocking call fills its
// own command on its stack and waits until the network thread has executed it, so the inputs may refer to
// the caller's data and the command allocates nothing. A fresh command holds its reset values.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/client/IPAddress.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/client/WNetSendResult.h"
#include "net/wire/IWNetIncomingMessage.h"
#include "net/wire/IWNetOutgoingMessage.h"
#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet::TCPService {

enum class CommandCategory {
    RecycleMessage = 0,
    ReadMessage = 1,
    SendRaw = 2,
    SendMessage = 3,
    CreateMessage = 4,
    GetConnectStatus = 5,
    Close = 6,
    Reconnect = 7,
    ConnectIPAddress = 8,
    ConnectDomainName = 9,
    Shutdown = 10,
    GetServerTimestamp = 11,
    GetConnectIP = 12,
    ConnectDomainNameAsync = 13,
    ForceProbeNetwork = 14,
};

class BaseCommandMethod {
  public:
    virtual ~BaseCommandMethod() = default;
    virtual CommandCategory Command() const = 0;
    // Back to the reset values; the caller of a command that threw reads its result after this.
    virtual void ResetMethod() = 0;
};

template <CommandCategory C>
class CommandMethod : public BaseCommandMethod {
  public:
    CommandCategory Command() const final { return C; }
};

// A command about one connection, without a result.
template <CommandCategory C>
class ConnectionMethod : public CommandMethod<C> {
  public:
    std::string_view UniqueIdentifier;
    void ResetMethod() override { UniqueIdentifier = {}; }
};

// A command about one connection whose result resets to its empty value: none, 0, "", InvalidConnect,
// FailedNotConnected.
static_assert(WNetConnectStatus{} == WNetConnectStatus::InvalidConnect);
static_assert(WNetSendResult{} == WNetSendResult::FailedNotConnected);
template <CommandCategory C, typename R>
class ConnectionQueryMethod : public CommandMethod<C> {
  public:
    std::string_view UniqueIdentifier;
    R Result{};
    void ResetMethod() override {
        UniqueIdentifier = {};
        Result = R{};
    }
};

// A connect command: nothing to reset.
template <CommandCategory C, typename Target>
class ConnectMethod : public CommandMethod<C> {
  public:
    const WNetConnectConfiguration* Configuration = nullptr;
    const Target* Address = nullptr;  // the domain name or the IP address
    int Port = 0;
    void ResetMethod() override {}
};

class RecycleMessageMethod final : public ConnectionMethod<CommandCategory::RecycleMessage> {
  public:
    std::unique_ptr<IWNetIncomingMessage> Message;  // dropped with the command for an unknown id
};

class ReadMessageMethod final
    : public ConnectionQueryMethod<CommandCategory::ReadMessage, std::unique_ptr<IWNetIncomingMessage>> {};

class SendRawMethod final : public ConnectionQueryMethod<CommandCategory::SendRaw, WNetSendResult> {
  public:
    std::uint8_t Group = 0;
    std::uint8_t CMD = 0;
    std::span<const std::uint8_t> Data;
};

class SendMessageMethod final : public ConnectionQueryMethod<CommandCategory::SendMessage, WNetSendResult> {
  public:
    std::unique_ptr<IWNetOutgoingMessage> Message;  // dropped with the command for an unknown id
};

class CreateMessageMethod final
    : public ConnectionQueryMethod<CommandCategory::CreateMessage, std::unique_ptr<IWNetOutgoingMessage>> {};

class GetConnectStatusMethod final
    : public ConnectionQueryMethod<CommandCategory::GetConnectStatus, WNetConnectStatus> {};

class CloseMethod final : public ConnectionMethod<CommandCategory::Close> {};

class ReconnectMethod final : public ConnectionMethod<CommandCategory::Reconnect> {};

class ConnectIPAddressMethod final : public ConnectMethod<CommandCategory::ConnectIPAddress, IPAddress> {};

// Resolves the name on the network thread.
class ConnectDomainNameMethod final : public ConnectMethod<CommandCategory::ConnectDomainName, std::string> {
};

class ShutdownMethod final : public CommandMethod<CommandCategory::Shutdown> {
  public:
    void ResetMethod() override {}
};

class GetConnectServerTimestampMethod final
    : public ConnectionQueryMethod<CommandCategory::GetServerTimestamp, std::int64_t> {};

class GetConnectIPMethod final : public ConnectionQueryMethod<CommandCategory::GetConnectIP, std::string> {};

// Resolves the name off the network thread.
class ConnectDomainNameAysncMethod final
    : public ConnectMethod<CommandCategory::ConnectDomainNameAsync, std::string> {};

class ForceProbeNetworkMethod final : public ConnectionMethod<CommandCategory::ForceProbeNetwork> {};

}  // namespace QV::WNet::TCPService
