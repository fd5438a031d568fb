/*
 * Lets channel code be tested without sockets. A test puts messages in, both read calls take them
 * out through one private pop, and that pop also moves the identifier's status on when it hands
 * out a status change. Calls from the code under test end up in public fields that the test reads
 * directly. A scope object registers one instance with WNetClient, so it has to exist before the
 * code that asks for the service and outlive it.
 */
#pragma once
// A channel service the test scripts by hand: per identifier, the queued messages and the status the
// next poll answers; it records connects, sends, closes, recycled messages and its own shutdown. Installed
// into the process registry while alive. Main thread only, no network thread.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/client/IWNetChannelService.h"
#include "net/client/TCPChannelService.h"
#include "net/client/WNetClient.h"
#include "net/wire/WNetIncomingMessage.h"

namespace qvtest {

using QV::WNet::IPAddress;
using QV::WNet::IWNetIncomingMessage;
using QV::WNet::IWNetOutgoingMessage;
using QV::WNet::WNetConfiguration;
using QV::WNet::WNetConnectConfiguration;
using QV::WNet::WNetConnectStatus;
using QV::WNet::WNetIncomingMessageType;
using QV::WNet::WNetSendResult;
using QV::WNet::WNetServiceType;
using QV::WNet::Impl::WNetIncomingMessage;

class FakeChannelService final : public QV::WNet::IWNetChannelService {
  public:
    // `async` tells the two connects by domain name apart; a connect by IP address is recorded
    // with the address as text and `async` false.
    struct ConnectCall {
        WNetConnectConfiguration configuration;
        std::string address;
        int port;
        bool async;
    };
    // Owns a copy of the bytes, because the span passed to Send need not outlive that call.
    struct Sent {
        std::string id;
        int group, cmd;
        std::vector<std::uint8_t> data;
    };

    WNetServiceType ServiceType() const override { return WNetServiceType::TCPService; }
    void Start(const WNetConfiguration& configuration) override { threadName = configuration.ThreadName(); }
    void Shutdown() override { shutDown = true; }
    void Connect(const WNetConnectConfiguration& c, const std::string& domainName, int port) override {
        connects.push_back({c, domainName, port, false});
    }
    void ConnectAsync(const WNetConnectConfiguration& c, const std::string& domainName, int port) override {
        connects.push_back({c, domainName, port, true});
    }
    void Connect(const WNetConnectConfiguration& c, const IPAddress& ip, int port) override {
        connects.push_back({c, ip.ToString(), port, false});
    }
    // Ignored and not recorded: a test scripts a reconnect by queueing the status changes.
    void Reconnect(const std::string&) override {}
    void ForceProbeNetwork(const std::string&) override {}
    void Close(const std::string& id) override { closed.push_back(id); }
    // operator[] adds a value-initialised entry for an identifier that has none yet.
    WNetConnectStatus GetConnectStatus(const std::string& id) override { return status[id]; }
    std::string GetConnectIP(const std::string&) override { return {}; }
    std::int64_t GetConnectServerTimestamp(const std::string&) override { return 0; }
    // Sending through a message object is not supported: none is created here, and the matching
    // Send answers Dropped. Sends are recorded by the overload that takes raw bytes.
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string&) override { return nullptr; }
    WNetSendResult Send(const std::string&, std::unique_ptr<IWNetOutgoingMessage>) override {
        return WNetSendResult::Dropped;
    }
    WNetSendResult Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                        std::span<const std::uint8_t> data) override {
        sent.push_back({id, group, cmd, {data.begin(), data.end()}});
        return WNetSendResult::Queued;
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id) override { return Pop(id); }
    std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string& id) override { return Pop(id); }
    // Counts real messages only; a null one is ignored. The message itself is freed when the
    // parameter goes out of scope.
    void RecycleMessage(const std::string&, std::unique_ptr<IWNetIncomingMessage> message) override {
        if (message) ++recycled;
    }

    // Queues a message for `id`.
    void Queue(const std::string& id, WNetIncomingMessageType type, int code = 0, std::string text = {},
               std::vector<std::uint8_t> data = {}, int group = 0, int cmd = 0,
               WNetConnectStatus carried = WNetConnectStatus::InvalidConnect) {
        auto m = std::make_unique<WNetIncomingMessage>();
        m->SetMessageType(type);
        m->SetErrorCode(code);
        m->SetErrorMsg(std::move(text));
        m->SetBuffer(std::move(data));
        // Group and command are bytes in the message, so values outside 0 to 255 would wrap.
        m->SetGroup(static_cast<std::uint8_t>(group));
        m->SetCMD(static_cast<std::uint8_t>(cmd));
        m->SetConnectStatus(carried);
        queues[id].push_back(std::move(m));
    }
    // A status change whose poll answers `polled`.
    void QueueStatus(const std::string& id, WNetConnectStatus polled) {
        // The message and its status go into two queues that must stay in step, which is why
        // status changes belong here and not in a direct Queue() call.
        Queue(id, WNetIncomingMessageType::StatusChange, 0, "ConnectStatusChange", {}, 0, 0, polled);
        pendingStatus[id].push_back(polled);
    }

    std::map<std::string, WNetConnectStatus> status;
    std::map<std::string, std::deque<std::unique_ptr<WNetIncomingMessage>>> queues;
    // Statuses waiting for their message to be read, in the same order as the status changes in
    // `queues`.
    std::map<std::string, std::deque<WNetConnectStatus>> pendingStatus;
    std::vector<ConnectCall> connects;
    std::vector<Sent> sent;
    std::vector<std::string> closed;
    int recycled = 0;
    bool shutDown = false;
    std::string threadName;

  private:
    // Hands out messages first in, first out, and null when there are none. The status changes on
    // reading, not on queueing: with Connected and Disconnected queued, a poll after the first
    // read answers Connected, and after the second Disconnected.
    std::unique_ptr<IWNetIncomingMessage> Pop(const std::string& id) {
        auto& q = queues[id];
        if (q.empty()) return nullptr;
        std::unique_ptr<IWNetIncomingMessage> m = std::move(q.front());
        q.pop_front();
        // The poll that a status change makes answers the status it was queued with.
        if (m->MessageType() == WNetIncomingMessageType::StatusChange && !pendingStatus[id].empty()) {
            status[id] = pendingStatus[id].front();
            pendingStatus[id].pop_front();
        }
        return m;
    }
};

// Makes the process registry use one FakeChannelService for TCP while alive.
class FakeServiceScope {
  public:
    FakeServiceScope() : service(std::make_shared<FakeChannelService>()) {
        // The lambda holds its own reference, so the service lives at least until the provider is
        // replaced.
        QV::WNet::WNetClient::Instance().SetServiceProvider(WNetServiceType::TCPService,
                                                            [s = service] { return s; });
    }
    ~FakeServiceScope() {
        auto& client = QV::WNet::WNetClient::Instance();
        // One Shutdown() may not be enough while several users hold the service, so it is repeated
        // until the registry lets go. The limit of 16 keeps the destructor from looping forever.
        for (int i = 0; i < 16 && client.ContainChannelService(WNetServiceType::TCPService); ++i)
            client.Shutdown();
        // Puts a real TCP service back for tests that run later in the same process.
        client.SetServiceProvider(WNetServiceType::TCPService,
                                  [] { return std::make_shared<QV::WNet::TCPService::TCPChannelService>(); });
    }
    std::shared_ptr<FakeChannelService> service;
};

}  // namespace qvtest
