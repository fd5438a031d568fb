#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/client/BaseCommandMethod.h"
#include "net/client/IWNetChannelService.h"
#include "net/client/IWNetConnection.h"
#include "net/client/detail/CommandCompletion.h"

namespace QV::WNet::TCPService {

// The TCP service: owns the connections by unique identifier and runs the network thread on which every
// connection does its work. Each call but ReadMessageAsync becomes a command that the network thread runs
// in the order queued. RecycleMessage, whose caller uses no result, queues its command and returns; every
// other call waits until its command has run, and so finds done every command queued before it. Calls
// may come from several threads at once, each waits for its own command.
//
// Shutdown order: Shutdown() queues the shutdown command (closes and drops every connection), waits for it,
// then joins the thread. Commands queued before it run first. Commands that arrive after it, or before
// Start, are not run: their callers get the reset results at once, and a recycled message is destroyed.
// The destructor shuts down a running service.
class TCPChannelService final : public IWNetChannelService {
  public:
    // Makes the connection of a connect command, on the network thread. Null refuses the connect.
    using ConnectionFactory =
        std::function<std::shared_ptr<IWNetConnection>(const WNetConnectConfiguration& configuration)>;

    // The factory of services made without one; installed once at start-up.
    static void SetDefaultConnectionFactory(ConnectionFactory factory);

    // An empty factory takes the default one at construction.
    explicit TCPChannelService(ConnectionFactory factory = {});
    ~TCPChannelService() override;
    TCPChannelService(const TCPChannelService&) = delete;
    TCPChannelService& operator=(const TCPChannelService&) = delete;

    WNetServiceType ServiceType() const override { return configuration_.ServiceType(); }
    // Starts the network thread, named by the configuration's thread name (cut to the 15 characters a
    // thread name can hold). Only the first call of a service's life starts anything.
    void Start(const WNetConfiguration& configuration) override;
    // Returns once the shutdown command has run and the thread is joined. Call it from the thread that
    // owns the service, never from the network thread.
    void Shutdown() override;

    void Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                 int port) override;
    void ConnectAsync(const WNetConnectConfiguration& configuration, const std::string& domainName,
                      int port) override;
    void Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress,
                 int port) override;
    void Reconnect(const std::string& id) override;
    void ForceProbeNetwork(const std::string& id) override;
    void Close(const std::string& id) override;
    WNetConnectStatus GetConnectStatus(const std::string& id) override;
    std::string GetConnectIP(const std::string& id) override;
    std::int64_t GetConnectServerTimestamp(const std::string& id) override;
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string& id) override;
    WNetSendResult Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                        std::span<const std::uint8_t> data) override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id) override;
    std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string& id) override;
    // Queued without waiting: the service holds the message from here on, and the connection takes it back
    // on the network thread before any command queued later runs.
    void RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) override;

    // Commands queued and not yet taken by the network thread, for tests and diagnostics.
    int PendingCommandCount() const;

  private:
    // A waiting caller's command, on its stack, with the completion it waits on; or a recycle, which
    // nobody waits for, held by its inputs until the network thread runs it.
    struct QueuedCommand {
        BaseCommandMethod* method = nullptr;
        detail::CommandCompletion* completion = nullptr;
        std::string recycleId;
        std::unique_ptr<IWNetIncomingMessage> recycleMessage;
    };
    struct ConnectionEntry {
        std::string id;
        std::shared_ptr<IWNetConnection> connection;
    };

    // Queues the command and waits until the network thread has run it. False, without running it, when
    // the service does not take commands (not started, or shut down).
    bool RunCommand(BaseCommandMethod& command);
    template <typename Method, typename Target>
    void RunConnect(const WNetConnectConfiguration& configuration, const Target& address, int port);
    // A fresh command for the connection `id`, run; returned with its result.
    template <typename Method>
    Method RunFor(std::string_view id);

    // Network thread.
    void NetworkLoop();
    void RunQueuedCommands();
    // The command to execute for `queued`: the caller's, or recycleCommand_ filled with the inputs.
    BaseCommandMethod& CommandOf(QueuedCommand& queued);
    // Back to the reset values with the caller woken, or the recycled message destroyed.
    void Abandon(QueuedCommand& queued);
    void Execute(BaseCommandMethod& command);
    // Runs call(method, connection) when the command's connection is known.
    template <typename Method, typename Call>
    void OnConnection(BaseCommandMethod& command, Call&& call);
    // Runs call(connection, address, port) on a new connection unless the identifier has one.
    template <typename Method, typename Call>
    void OnConnect(BaseCommandMethod& command, Call&& call);
    void ConnectInternal(const WNetConnectConfiguration& configuration,
                         const std::function<void(IWNetConnection&)>& connect);
    void CloseInternal(std::string_view id);
    void ShutdownInternal();
    void UpdateConnections();
    IWNetConnection* Find(std::string_view id) const;

    const ConnectionFactory factory_;
    WNetConfiguration configuration_;  // set by Start before the thread exists, read-only afterwards
    bool started_ = false;             // the owner's thread only
    std::thread networkThread_;
    detail::CommandCompletionPool completions_{4};

    mutable std::mutex wakeMutex_;
    std::condition_variable wake_;                   // a waiting command queued
    std::vector<QueuedCommand> commandMethodQueue_;  // guarded by wakeMutex_; oldest first
    bool acceptingCommands_ = false;                 // guarded by wakeMutex_
    std::thread::id networkThreadId_;                // guarded by wakeMutex_
    std::atomic<bool> quitFlag_{false};              // ends the loop after its pass

    // Network thread. The queue is taken whole, so that the network thread meets a caller on the lock once a
    // take, not once a command; what a throwing command leaves of a take runs in the next pass, first.
    std::vector<QueuedCommand> takenCommands_;
    std::size_t nextTaken_ = 0;
    RecycleMessageMethod recycleCommand_;

    // Changed only on the network thread, under connectionsMutex_; read there without it, elsewhere with it.
    mutable std::mutex connectionsMutex_;
    std::vector<ConnectionEntry> connections_;
};

}  // namespace QV::WNet::TCPService
