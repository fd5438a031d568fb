/*
 * Plays a connection for the service: the interface calls other than Update are written to a log
 * with their thread and pass count, then answered from fields the test has set. The Send that
 * takes raw bytes can be held at a gate, so a test can stop the service's network thread at a
 * known point and queue commands behind it. One mutex guards the log, the gate and the message
 * lists; the adjustable answers are atomics, so a test may change them while the service runs. The
 * factory passes such connections to the service and keeps a reference to each for later checks.
 */
#pragma once
// A connection that records what the service asks of it, on which thread and after how many passes, for
// tests of the service and the registry.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/client/IWNetConnection.h"
#include "net/client/TCPChannelService.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace qvtest {

using QV::WNet::IPAddress;
using QV::WNet::IPEndPoint;
using QV::WNet::IWNetConnection;
using QV::WNet::IWNetIncomingMessage;
using QV::WNet::IWNetOutgoingMessage;
using QV::WNet::WNetConnectConfiguration;
using QV::WNet::WNetConnectStatus;
using QV::WNet::WNetSendResult;
namespace Impl = QV::WNet::Impl;
namespace TCPService = QV::WNet::TCPService;

inline std::string CurrentThreadName() {
    // A Linux thread name has at most 15 characters and a closing zero, so 16 bytes hold any name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

class FakeConnection final : public IWNetConnection {
  public:
    struct Call {
        // The method name, with its arguments where they matter, as in "Connect gate.example:7001"
        // or "Send 1,4"; a Send of a message object is "SendMessage".
        std::string what;
        std::string thread;
        long passes;  // Update calls before this one
    };

    explicit FakeConnection(WNetConnectConfiguration configuration)
        : configuration_(std::move(configuration)) {}

    const WNetConnectConfiguration& Configuration() const { return configuration_; }

    // What the next calls answer.
    std::atomic<WNetConnectStatus> status{WNetConnectStatus::Connected};
    std::atomic<std::int64_t> timestamp{0};
    std::optional<IPEndPoint> endPoint;  // set before the connection is shared
    // Read only by the Send that takes raw bytes; the one that takes a message object neither
    // throws nor waits at the gate.
    std::atomic<bool> throwOnSend{false};
    std::atomic<bool> throwOnClose{false};

    // While closed, Send waits for Open() before it answers or throws.
    void CloseGate() {
        std::lock_guard lock(mutex_);
        gateOpen_ = false;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        // Notified after the lock is released, so the woken Send does not run straight into a held
        // mutex.
        gate_.notify_all();
    }

    void QueueIncoming(std::unique_ptr<IWNetIncomingMessage> message) {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(message));
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Gives the first call with exactly this text; repeats after it are not seen. The result is a
    // copy, because the list being searched is itself a temporary copy.
    std::optional<Call> Find(const std::string& what) const {
        for (const Call& call : Calls()) {
            if (call.what == what) return call;
        }
        return std::nullopt;
    }
    long Passes() const { return passes_.load(); }
    std::vector<std::vector<std::uint8_t>> SentPayloads() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::unique_ptr<IWNetIncomingMessage>> TakeRecycled() {
        std::lock_guard lock(mutex_);
        // Moves the list out, so the caller owns the messages and a second call gives only those
        // recycled in between.
        return std::move(recycled_);
    }

    WNetConnectStatus ConnectStatus() const override {
        Record("ConnectStatus");
        return status.load();
    }
    std::optional<IPEndPoint> IpEndPoint() const override {
        Record("IpEndPoint");
        return endPoint;
    }
    std::int64_t ServerTimestamp() const override {
        Record("ServerTimestamp");
        return timestamp.load();
    }
    void ForceProbeNetwork() override { Record("ForceProbeNetwork"); }
    // Counted but not logged, so the log holds commands only. The count is what lets a test tell
    // that two commands ran in different passes.
    void Update() override { passes_.fetch_add(1); }
    void Close() override {
        Record("Close");
        // Thrown after the record, so a test can still see that the close was tried.
        if (throwOnClose.load()) throw std::runtime_error("close failed");
    }
    void Reconnect() override { Record("Reconnect"); }
    void Connect(const std::string& domainName, int port) override {
        Record("Connect " + domainName + ":" + std::to_string(port));
    }
    void ConnectAsync(const std::string& domainName, int port) override {
        Record("ConnectAsync " + domainName + ":" + std::to_string(port));
    }
    void Connect(const IPAddress& ipAddress, int port) override {
        Record("Connect " + ipAddress.ToString() + ":" + std::to_string(port));
    }
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage() override {
        Record("CreateMessage");
        return std::make_unique<Impl::WNetOutgoingMessage>();
    }
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) override {
        Record("SendMessage");
        // The message has to be of the type CreateMessage makes, since the payload is read through
        // that type.
        auto* outgoing = dynamic_cast<Impl::WNetOutgoingMessage*>(message.get());
        std::lock_guard lock(mutex_);
        sent_.emplace_back(outgoing->Payload().begin(), outgoing->Payload().end());
        return WNetSendResult::Queued;
    }
    WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) override {
        // Recorded before the wait: once a test finds this entry, the calling thread is at the
        // gate or about to reach it.
        Record("Send " + std::to_string(group) + "," + std::to_string(cmd));
        {
            std::unique_lock lock(mutex_);
            // The wait gives up the mutex, so the test can go on reading Calls() while this thread
            // is held. The payload is stored only after the gate opens.
            gate_.wait(lock, [this] { return gateOpen_; });
            sent_.emplace_back(data.begin(), data.end());
        }
        // By now the payload is in the sent list, so a throwing send still shows up there.
        if (throwOnSend.load()) throw std::runtime_error("send failed");
        return WNetSendResult::Queued;
    }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override {
        Record("ReadMessage");
        std::lock_guard lock(mutex_);
        // An empty queue answers null; otherwise messages leave in the order they were queued.
        if (incoming_.empty()) return nullptr;
        auto message = std::move(incoming_.front());
        incoming_.erase(incoming_.begin());
        return message;
    }
    void RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) override {
        Record("RecycleMessage");
        std::lock_guard lock(mutex_);
        recycled_.push_back(std::move(message));
    }

  private:
    void Record(std::string what) const {
        std::lock_guard lock(mutex_);
        // The thread name is read here, so this has to run on the thread that made the call.
        // Calls(), in contrast, may be used from any thread.
        calls_.push_back({std::move(what), CurrentThreadName(), passes_.load()});
    }

    const WNetConnectConfiguration configuration_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;  // guarded by mutex_
    std::condition_variable gate_;
    bool gateOpen_ = true;                                         // guarded by mutex_
    std::vector<std::unique_ptr<IWNetIncomingMessage>> incoming_;  // guarded by mutex_
    std::vector<std::unique_ptr<IWNetIncomingMessage>> recycled_;  // guarded by mutex_
    std::vector<std::vector<std::uint8_t>> sent_;                  // guarded by mutex_
    std::atomic<long> passes_{0};
};

// Makes FakeConnections and keeps them, in the order made, for the test to inspect.
class FakeConnectionFactory {
  public:
    TCPService::TCPChannelService::ConnectionFactory Factory() {
        // The lambda keeps a pointer to this factory, which therefore has to outlive the service
        // that uses it.
        return [this](const WNetConnectConfiguration& configuration) -> std::shared_ptr<IWNetConnection> {
            auto connection = std::make_shared<FakeConnection>(configuration);
            // Runs before the connection is listed or returned, so it can set plain fields such as
            // endPoint without a lock.
            if (prepare_) prepare_(*connection);
            std::lock_guard lock(mutex_);
            made_.push_back(connection);
            return connection;
        };
    }
    // Runs on each new connection before the service sees it.
    void OnMake(std::function<void(FakeConnection&)> prepare) { prepare_ = std::move(prepare); }

    std::vector<std::shared_ptr<FakeConnection>> Made() const {
        std::lock_guard lock(mutex_);
        // The shared references keep a connection available for checks after the service has
        // dropped it.
        return made_;
    }

  private:
    std::function<void(FakeConnection&)> prepare_;  // set before the service runs
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeConnection>> made_;  // guarded by mutex_
};

}  // namespace qvtest
