/*
 * Runs all connections on one network thread and lets other threads reach them through a queue. A
 * blocking call fills a command on its stack, RunCommand queues it and waits, the loop executes it
 * against the connection with that identifier, and the completion wakes the caller. Recycled
 * messages share the queue but nobody waits for them; ReadMessageAsync bypasses it. wakeMutex_
 * guards the queue, connectionsMutex_ the list of connections. Commands are accepted only between
 * Start and the end of the loop; outside that time calls return their empty results.
 */
#include "net/client/TCPChannelService.h"

#include <pthread.h>

#include <cassert>
#include <chrono>
#include <exception>
#include <iterator>
#include <utility>

#include "engine/core/Log.h"

namespace QV::WNet::TCPService {

namespace {

// The loop wakes on every queued command, and at least this often to update the connections.
constexpr auto kLoopInterval = std::chrono::milliseconds(2);
// Linux keeps 15 characters of a thread name.
constexpr std::size_t kThreadNameLength = 15;

std::mutex& DefaultFactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TCPChannelService::ConnectionFactory& DefaultFactory() {
    static TCPChannelService::ConnectionFactory factory;  // guarded by DefaultFactoryMutex()
    return factory;
}

// A service works with its own copy, so a later SetDefaultConnectionFactory affects only services
// constructed after it.
TCPChannelService::ConnectionFactory CopyDefaultFactory() {
    std::lock_guard lock(DefaultFactoryMutex());
    return DefaultFactory();
}

void LogException(std::string_view what) {
    engine::Log::Exception("[TCPChannelService] " + std::string(what));
}

}  // namespace

void TCPChannelService::SetDefaultConnectionFactory(ConnectionFactory factory) {
    std::lock_guard lock(DefaultFactoryMutex());
    DefaultFactory() = std::move(factory);
}

// An empty factory means the default at this moment. If there is none either, factory_ stays empty
// and ConnectInternal logs an error for each new connection.
TCPChannelService::TCPChannelService(ConnectionFactory factory)
    : factory_(factory ? std::move(factory) : CopyDefaultFactory()) {}

// The thread must be joined before its std::thread member is destroyed, or the process would be
// terminated.
TCPChannelService::~TCPChannelService() {
    Shutdown();
}

void TCPChannelService::Start(const WNetConfiguration& configuration) {
    // Shutdown does not clear started_, so a service that has been shut down does not start again.
    if (started_) {
        return;
    }
    started_ = true;
    configuration_ = configuration;
    networkThread_ = std::thread([this] { NetworkLoop(); });
    // Named from here, so that it carries its name once Start returns.
    const std::string name = configuration_.ThreadName().substr(0, kThreadNameLength);
    pthread_setname_np(networkThread_.native_handle(), name.c_str());
    // The loop may already be running by now and simply finds an empty queue. Until the flag is
    // set, RunCommand turns commands away.
    std::lock_guard lock(wakeMutex_);
    networkThreadId_ = networkThread_.get_id();
    acceptingCommands_ = true;
}

void TCPChannelService::Shutdown() {
    // Covers a service that was never started and one already joined, so the destructor may follow
    // an explicit Shutdown.
    if (!networkThread_.joinable()) {
        return;
    }
    ShutdownMethod command;
    RunCommand(command);
    // The command has ended the loop already; this also ends it should the command not have run.
    quitFlag_.store(true);
    // The flag is set without wakeMutex_, so the loop can miss this notification just before it
    // starts to wait; the wait's 2 ms limit then lets it see the flag.
    wake_.notify_one();
    networkThread_.join();
}

// Blocks until the network thread has executed or abandoned the command. False means it was never
// queued, and its result is then still the initial one.
bool TCPChannelService::RunCommand(BaseCommandMethod& command) {
    std::unique_ptr<detail::CommandCompletion> completion = completions_.Acquire();
    // Comes before queueing, because the network thread may signal as soon as the lock is
    // released, even before this thread reaches Wait.
    completion->Arm();
    {
        std::lock_guard lock(wakeMutex_);
        // A command issued from the network thread would wait for itself.
        assert(std::this_thread::get_id() != networkThreadId_);
        // NetworkLoop clears the flag and collects the last commands under this same lock. A
        // command is therefore either refused here or still answered there, and no caller is left
        // waiting.
        if (!acceptingCommands_) {
            completions_.Release(std::move(completion));
            return false;
        }
        // The queue holds plain pointers. Both targets outlive the entry's use because this
        // function does not return before the signal.
        commandMethodQueue_.push_back({&command, completion.get(), {}, nullptr});
    }
    wake_.notify_one();
    completion->Wait();
    completions_.Release(std::move(completion));
    return true;
}

// Counts what is still in the queue; commands the loop has already moved to takenCommands_ are not
// included.
int TCPChannelService::PendingCommandCount() const {
    std::lock_guard lock(wakeMutex_);
    return static_cast<int>(commandMethodQueue_.size());
}

// Each pass runs the commands before the updates, so a connection made in a pass gets its first
// Update in that same pass.
void TCPChannelService::NetworkLoop() {
    while (!quitFlag_.load()) {
        {
            // A recycle does not wake the loop: this pass or the next takes it, and a waiting command
            // queued after it wakes the loop and runs after it.
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, kLoopInterval,
                           [this] { return !commandMethodQueue_.empty() || quitFlag_.load(); });
        }
        RunQueuedCommands();
        UpdateConnections();
    }

    // From here on callers are answered at once; whatever came in after the shutdown command gets its
    // reset result now instead of waiting for a thread that is gone.
    {
        std::lock_guard lock(wakeMutex_);
        acceptingCommands_ = false;
        // Appended behind the commands that were taken but not run, which keeps their order. With
        // 5 taken, nextTaken_ at 3 and 2 more queued, the loop below abandons indexes 3 to 6.
        std::move(commandMethodQueue_.begin(), commandMethodQueue_.end(), std::back_inserter(takenCommands_));
        commandMethodQueue_.clear();
    }
    for (; nextTaken_ < takenCommands_.size(); ++nextTaken_) {
        Abandon(takenCommands_[nextTaken_]);
    }
    takenCommands_.clear();
}

// Works through the queue batch by batch until it is empty, the service quits or a command throws.
// nextTaken_ outlives the call, so the next pass resumes in the middle of a batch.
void TCPChannelService::RunQueuedCommands() {
    while (!quitFlag_.load()) {
        if (nextTaken_ == takenCommands_.size()) {
            takenCommands_.clear();  // keeps its storage: the two vectors trade places take after take
            nextTaken_ = 0;
            std::lock_guard lock(wakeMutex_);
            if (commandMethodQueue_.empty()) {
                return;
            }
            // Taking the whole queue at once keeps the lock short: the commands run without it,
            // and other threads can go on queueing.
            takenCommands_.swap(commandMethodQueue_);
        }
        // The index moves on before the command runs, so one that throws is not repeated. If the
        // second of 4 throws, the next pass continues at index 2.
        QueuedCommand& queued = takenCommands_[nextTaken_++];
        try {
            Execute(CommandOf(queued));
        } catch (const std::exception& e) {
            // Logged before the caller wakes, so that what it reads next includes the line.
            LogException(e.what());
            Abandon(queued);
            return;  // the other commands wait for the next pass
        } catch (...) {
            LogException("unknown exception");
            Abandon(queued);
            return;
        }
        if (queued.completion != nullptr) {
            // The command lives on its caller's stack: not touched once signalled.
            queued.completion->Signal();
        } else {
            // ResetMethod clears only the identifier, which refers to the queue entry, so the
            // message has to be dropped separately.
            recycleCommand_.ResetMethod();
            recycleCommand_.Message.reset();  // an unknown identifier's message goes here
        }
    }
}

// A null method marks a recycle entry. Its data goes into the one shared recycleCommand_, so the
// returned reference is good only until the next recycle entry is prepared.
BaseCommandMethod& TCPChannelService::CommandOf(QueuedCommand& queued) {
    if (queued.method != nullptr) {
        return *queued.method;
    }
    recycleCommand_.UniqueIdentifier = queued.recycleId;
    recycleCommand_.Message = std::move(queued.recycleMessage);
    return recycleCommand_;
}

// Answers an entry that was not carried out. For a recycle the message may still be in the entry
// or already in recycleCommand_, depending on whether CommandOf ran, so both places are emptied.
void TCPChannelService::Abandon(QueuedCommand& queued) {
    if (queued.method == nullptr) {
        recycleCommand_.ResetMethod();
        recycleCommand_.Message.reset();
        queued.recycleMessage.reset();
        return;
    }
    // The reset must come first: once signalled, the caller reads the command and may destroy it.
    queued.method->ResetMethod();
    queued.completion->Signal();
}

template <typename Method, typename Call>
void TCPChannelService::OnConnection(BaseCommandMethod& command, Call&& call) {
    // The cast is unchecked, so Method must be the class that belongs to the command's category;
    // Execute pairs the two case by case.
    auto& method = static_cast<Method&>(command);
    if (IWNetConnection* connection = Find(method.UniqueIdentifier)) {
        call(method, *connection);
    }
}

template <typename Method, typename Call>
void TCPChannelService::OnConnect(BaseCommandMethod& command, Call&& call) {
    auto& method = static_cast<Method&>(command);
    // The references into the command stay valid because its caller is blocked until the connect
    // has run.
    ConnectInternal(*method.Configuration,
                    [&](IWNetConnection& connection) { call(connection, *method.Address, method.Port); });
}

// An unknown identifier leaves the command's reset result.
void TCPChannelService::Execute(BaseCommandMethod& command) {
    // An exception from a connection is not caught here; it reaches RunQueuedCommands, which logs
    // it and gives the caller the reset result.
    switch (command.Command()) {
        case CommandCategory::RecycleMessage:
            OnConnection<RecycleMessageMethod>(command, [](auto& c, IWNetConnection& connection) {
                connection.RecycleMessage(std::move(c.Message));
            });
            break;
        case CommandCategory::ReadMessage:
            OnConnection<ReadMessageMethod>(
                command, [](auto& c, IWNetConnection& connection) { c.Result = connection.ReadMessage(); });
            break;
        case CommandCategory::SendRaw:
            OnConnection<SendRawMethod>(command, [](auto& c, IWNetConnection& connection) {
                c.Result = connection.Send(c.Group, c.CMD, c.Data);
            });
            break;
        case CommandCategory::SendMessage:
            OnConnection<SendMessageMethod>(command, [](auto& c, IWNetConnection& connection) {
                c.Result = connection.Send(std::move(c.Message));
            });
            break;
        case CommandCategory::CreateMessage:
            OnConnection<CreateMessageMethod>(
                command, [](auto& c, IWNetConnection& connection) { c.Result = connection.CreateMessage(); });
            break;
        case CommandCategory::GetConnectStatus:
            OnConnection<GetConnectStatusMethod>(
                command, [](auto& c, IWNetConnection& connection) { c.Result = connection.ConnectStatus(); });
            break;
        case CommandCategory::Close:
            // Goes through CloseInternal because the entry must also leave the list.
            CloseInternal(static_cast<CloseMethod&>(command).UniqueIdentifier);
            break;
        case CommandCategory::Reconnect:
            OnConnection<ReconnectMethod>(command,
                                          [](auto&, IWNetConnection& connection) { connection.Reconnect(); });
            break;
        case CommandCategory::ConnectIPAddress:
            OnConnect<ConnectIPAddressMethod>(command, [](IWNetConnection& connection, const auto& address,
                                                          int port) { connection.Connect(address, port); });
            break;
        // The name is resolved on this thread, so meanwhile no other command runs and no
        // connection is updated.
        case CommandCategory::ConnectDomainName:
            OnConnect<ConnectDomainNameMethod>(command, [](IWNetConnection& connection, const auto& name,
                                                           int port) { connection.Connect(name, port); });
            break;
        case CommandCategory::ConnectDomainNameAsync:
            OnConnect<ConnectDomainNameAysncMethod>(
                command, [](IWNetConnection& connection, const auto& name, int port) {
                    connection.ConnectAsync(name, port);
                });
            break;
        case CommandCategory::Shutdown:
            ShutdownInternal();
            break;
        case CommandCategory::GetServerTimestamp:
            OnConnection<GetConnectServerTimestampMethod>(command, [](auto& c, IWNetConnection& connection) {
                c.Result = connection.ServerTimestamp();
            });
            break;
        case CommandCategory::GetConnectIP:
            OnConnection<GetConnectIPMethod>(command, [](auto& c, IWNetConnection& connection) {
                if (const std::optional<IPEndPoint> endPoint = connection.IpEndPoint()) {
                    c.Result = endPoint->address.ToString();
                }
            });
            break;
        case CommandCategory::ForceProbeNetwork:
            OnConnection<ForceProbeNetworkMethod>(
                command, [](auto&, IWNetConnection& connection) { connection.ForceProbeNetwork(); });
            break;
    }
}

void TCPChannelService::ConnectInternal(const WNetConnectConfiguration& configuration,
                                        const std::function<void(IWNetConnection&)>& connect) {
    // A second connect under one identifier needs a close first.
    if (Find(configuration.UniqueIdentifier()) != nullptr) {
        return;
    }
    // Connect commands carry no result, so the log line below is the only sign that no connection
    // was made.
    std::shared_ptr<IWNetConnection> connection = factory_ ? factory_(configuration) : nullptr;
    if (!connection) {
        engine::Log::Error("[TCPChannelService] No connection could be made for \"" +
                           configuration.UniqueIdentifier() + "\".");
        return;
    }
    // Runs before the connection is listed: if it throws, the connection is dropped and the
    // identifier stays free for another attempt. It also runs without the lock, so a slow connect
    // does not hold up ReadMessageAsync.
    connect(*connection);
    // Only the network thread changes the list, but ReadMessageAsync searches it from other
    // threads, so every change needs the lock.
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back({configuration.UniqueIdentifier(), std::move(connection)});
}

// An unknown identifier does nothing. The first match is enough, because ConnectInternal refuses a
// second connection under the same identifier.
void TCPChannelService::CloseInternal(std::string_view id) {
    std::shared_ptr<IWNetConnection> closing;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (it->id == id) {
                // Moved out so that Close runs after the lock is released and does not block
                // readers of other connections.
                closing = std::move(it->connection);
                connections_.erase(it);
                break;
            }
        }
    }
    // Out of the map first: a Close that throws leaves no half-closed connection behind to update.
    if (closing) {
        closing->Close();
    }
}

void TCPChannelService::ShutdownInternal() {
    std::vector<ConnectionEntry> closing;
    {
        std::lock_guard lock(connectionsMutex_);
        // Empties the list in one step, so ReadMessageAsync finds no connection once closing
        // begins.
        closing.swap(connections_);
    }
    for (ConnectionEntry& entry : closing) {
        // Caught one by one, so a Close that throws does not keep the remaining connections from
        // being closed.
        try {
            entry.connection->Close();
        } catch (const std::exception& e) {
            LogException(e.what());
        } catch (...) {
            LogException("unknown exception");
        }
    }
    // RunQueuedCommands checks this before its next command, so commands behind the shutdown are
    // not executed but abandoned at the end of NetworkLoop.
    quitFlag_.store(true);
}

// Needs no lock, since the list changes only on this thread. A connection whose Update throws
// stays listed and is updated again in the next pass.
void TCPChannelService::UpdateConnections() {
    for (ConnectionEntry& entry : connections_) {
        try {
            entry.connection->Update();
        } catch (const std::exception& e) {
            LogException(e.what());
        } catch (...) {
            LogException("unknown exception");
        }
    }
}

// The pointer is borrowed and valid only while the entry stays listed. Call this on the network
// thread, or with connectionsMutex_ held as ReadMessageAsync does.
IWNetConnection* TCPChannelService::Find(std::string_view id) const {
    for (const ConnectionEntry& entry : connections_) {
        if (entry.id == id) {
            return entry.connection.get();
        }
    }
    return nullptr;
}

template <typename Method, typename Target>
void TCPChannelService::RunConnect(const WNetConnectConfiguration& configuration, const Target& address,
                                   int port) {
    Method command;
    command.Configuration = &configuration;
    // Pointers to the caller's arguments are enough, because RunCommand returns only after the
    // network thread has finished with the command.
    command.Address = &address;
    command.Port = port;
    RunCommand(command);
}

// Returns the whole command so that the caller can pick out its Result. If the command was
// refused, that is still the empty value: 0, "", null or InvalidConnect.
template <typename Method>
Method TCPChannelService::RunFor(std::string_view id) {
    Method command;
    command.UniqueIdentifier = id;
    RunCommand(command);
    return command;
}

void TCPChannelService::Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                                int port) {
    RunConnect<ConnectDomainNameMethod>(configuration, domainName, port);
}

void TCPChannelService::ConnectAsync(const WNetConnectConfiguration& configuration,
                                     const std::string& domainName, int port) {
    RunConnect<ConnectDomainNameAysncMethod>(configuration, domainName, port);
}

void TCPChannelService::Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress,
                                int port) {
    RunConnect<ConnectIPAddressMethod>(configuration, ipAddress, port);
}

void TCPChannelService::Reconnect(const std::string& id) {
    RunFor<ReconnectMethod>(id);
}

void TCPChannelService::ForceProbeNetwork(const std::string& id) {
    RunFor<ForceProbeNetworkMethod>(id);
}

void TCPChannelService::Close(const std::string& id) {
    RunFor<CloseMethod>(id);
}

WNetConnectStatus TCPChannelService::GetConnectStatus(const std::string& id) {
    return RunFor<GetConnectStatusMethod>(id).Result;
}

std::string TCPChannelService::GetConnectIP(const std::string& id) {
    return std::move(RunFor<GetConnectIPMethod>(id).Result);
}

std::int64_t TCPChannelService::GetConnectServerTimestamp(const std::string& id) {
    return RunFor<GetConnectServerTimestampMethod>(id).Result;
}

std::unique_ptr<IWNetOutgoingMessage> TCPChannelService::CreateMessage(const std::string& id) {
    return std::move(RunFor<CreateMessageMethod>(id).Result);
}

std::unique_ptr<IWNetIncomingMessage> TCPChannelService::ReadMessage(const std::string& id) {
    return std::move(RunFor<ReadMessageMethod>(id).Result);
}

WNetSendResult TCPChannelService::Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) {
    SendMessageMethod command;
    command.UniqueIdentifier = id;
    // The message now belongs to the command. With an unknown identifier or a stopped service it
    // is destroyed on return, and the result is FailedNotConnected.
    command.Message = std::move(message);
    RunCommand(command);
    return command.Result;
}

WNetSendResult TCPChannelService::Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                                       std::span<const std::uint8_t> data) {
    SendRawMethod command;
    command.UniqueIdentifier = id;
    command.Group = group;
    command.CMD = cmd;
    // A view, not a copy: the caller's bytes must stay unchanged until this call returns.
    command.Data = data;
    RunCommand(command);
    return command.Result;
}

// Does not pass through the queue, so it can overtake commands still waiting there, such as a
// Close for the same identifier.
std::unique_ptr<IWNetIncomingMessage> TCPChannelService::ReadMessageAsync(const std::string& id) {
    // Read under the lock: a close meanwhile waits for the read, and the connection is released on the
    // network thread only. The connection's read takes none of the service's locks.
    std::lock_guard lock(connectionsMutex_);
    IWNetConnection* connection = Find(id);
    return connection != nullptr ? connection->ReadMessage() : nullptr;
}

void TCPChannelService::RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) {
    std::lock_guard lock(wakeMutex_);
    if (acceptingCommands_) {
        // The two null pointers mark a recycle that nobody waits for. The loop is not notified and
        // takes the entry when it next wakes, so the caller returns at once.
        commandMethodQueue_.push_back({nullptr, nullptr, id, std::move(message)});
    }
    // Refused, the message is destroyed on leaving: no thread will take it back.
}

}  // namespace QV::WNet::TCPService
