#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/client/IPAddress.h"
#include "net/client/IWNetConnection.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/session/TCPChannel.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/WNetSafeQueue.h"

namespace QV::WNet::TCPService {

class IHostResolver;

// One named connection: resolves the server's host name (blocking or asynchronously), opens one channel
// per address at once, keeps the first whose handshake completes as the master and closes the others, and
// then forwards everything to the master. Owns the message pools of its channels.
//
// Threads: everything runs on the network thread, except ReadMessage, which one other thread may call
// while Update runs, and the completion of an asynchronous lookup, which runs on the resolver's thread and
// only hands its result over for the next Update.
//
// Messages have one holder at a time (unique_ptr): the pools, a channel, or the application between
// ReadMessage and RecycleMessage (CreateMessage and Send). A message that no holder keeps is destroyed.
class TCPConnection final : public IWNetConnection, public ITCPChannelOwner {
  public:
    // Makes TCPChannelService's connections TCPConnection (with the system resolver). Once at start-up.
    static void InstallAsDefaultFactory();

    // A null resolver takes the system's.
    explicit TCPConnection(WNetConnectConfiguration configuration,
                           std::shared_ptr<IHostResolver> resolver = {});
    // Closes; call it on the network thread.
    ~TCPConnection() override;
    TCPConnection(const TCPConnection&) = delete;
    TCPConnection& operator=(const TCPConnection&) = delete;

    // The master's; InvalidConnect, none and 0 without a master.
    WNetConnectStatus ConnectStatus() const override;
    std::optional<IPEndPoint> IpEndPoint() const override;
    std::int64_t ServerTimestamp() const override;
    void ForceProbeNetwork() override;
    // One pass: failed first connects, the master or the waiting channels, the master choice, the lookup's
    // time-out.
    void Update() override;
    // Closes the master and every waiting channel; the connection is not connected again.
    void Close() override;
    void Reconnect() override;
    // Stalls the calling thread for the lookup, at most connectTimeout.
    void Connect(const std::string& domainName, int port) override;
    // The channels are made by the first Update after the lookup's answer.
    void ConnectAsync(const std::string& domainName, int port) override;
    void Connect(const IPAddress& ipAddress, int port) override;
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage() override;
    // FailedNotConnected without a master.
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) override;
    // A pending name-resolution failure first (once), then the master's messages.
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override;
    // Messages of another kind of connection are destroyed.
    void RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) override;

    // For the channels.
    const WNetConnectConfiguration& Configuration() const override { return configuration_; }
    const std::string& DomainName() const override { return domainName_; }
    double ResolveDnsTime() const override { return resolveDnsTime_; }
    std::unique_ptr<Impl::WNetOutgoingMessage> CreateOutgoingMessage(WNetOutgoingMessageType kind) override;
    std::unique_ptr<Impl::WNetIncomingMessage> CreateIncomingMessage(WNetIncomingMessageType kind,
                                                                     std::vector<std::uint8_t> data) override;
    std::unique_ptr<Impl::WNetIncomingMessage> CreateLoggingMessage(WNetIncomingMessageType kind,
                                                                    std::string text) override;
    // Into the pool while it holds fewer than messagePoolCapacity messages, else destroyed.
    void Recycle(std::unique_ptr<Impl::WNetOutgoingMessage> message) override;
    void Recycle(std::unique_ptr<Impl::WNetIncomingMessage> message) override;
    void ChannelConnectVerifySuccess(TCPChannel& channel) override;
    void ChannelConnectVerifyFailed(TCPChannel& channel) override;

    // Port of the connect (every form), for the events.
    int Port() const { return port_; }
    // For tests and diagnostics.
    int WaitingChannelCount() const { return static_cast<int>(waitingConnectChannels_.size()); }
    int IncomingPoolCount() const { return incomingMessagesPool_.Count(); }
    int OutgoingPoolCount() const { return outgoingMessagePool_.Count(); }

  private:
    struct WaitingChannel {
        IPAddress address;
        std::shared_ptr<TCPChannel> channel;
    };
    // What an asynchronous lookup's completion may touch; shared with it, so that a late one finds it.
    struct DnsResolution;

    void ConnectInternal(const IPAddress& ipAddress, int port);
    void ConnectAddresses(const std::vector<IPAddress>& addresses, int port);
    void FailedConnectedChannelUpdate();
    void ConnectedChannelUpdate();
    void WaitingConnectChannelUpdate();
    void VerifyConnectedChannelUpdate();
    void UpdateDnsTimer();
    // Hands the messages that waited on the old master to the new one, which numbers them anew.
    void ChangeMaster(const std::shared_ptr<TCPChannel>& newMaster);
    std::vector<WaitingChannel>::iterator FindWaiting(const TCPChannel* channel);
    template <typename Message>
    void ReturnToPool(WNetSafeQueue<std::unique_ptr<Message>>& pool, std::unique_ptr<Message> message);

    const WNetConnectConfiguration configuration_;
    const std::shared_ptr<IHostResolver> resolver_;
    std::string domainName_;
    int port_ = 0;
    double resolveDnsTime_ = 0.0;  // milliseconds; network thread
    const std::shared_ptr<DnsResolution> dns_;

    std::mutex poolMutex_;  // makes the check and the add of a recycle one step
    WNetSafeQueue<std::unique_ptr<Impl::WNetIncomingMessage>> incomingMessagesPool_;
    WNetSafeQueue<std::unique_ptr<Impl::WNetOutgoingMessage>> outgoingMessagePool_;

    // Network thread. The channels are destroyed before the pools they give messages back to.
    std::vector<WaitingChannel> waitingConnectChannels_;  // in the order they were made
    std::vector<TCPChannel*> verifyConnectedChannels_;    // identities only: looked up in the map before use
    std::vector<TCPChannel*> failedConnectedChannels_;    // likewise
    // Changed on the network thread under masterMutex_ and read there without it; ReadMessage reads it
    // under the lock, so the master it reads from is not released meanwhile.
    mutable std::mutex masterMutex_;
    std::shared_ptr<TCPChannel> masterChannel_;
};

}  // namespace QV::WNet::TCPService
