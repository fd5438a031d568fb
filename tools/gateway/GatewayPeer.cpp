/*
 * Runs a scripted TCP gateway on loopback addresses, on a thread of its own. Start checks the
 * script, binds each address to one shared port and queues the first work before the thread
 * begins; from then on sockets, connections and sessions belong to that thread, and other threads
 * post their requests to it. Each accepted connection gets a script and a GatewayConnection, which
 * reports back through PeerServices. Events gather in a mutex-guarded record that Snapshot copies
 * and WaitFor watches. Stopping closes the listeners, timer and connections so that the event loop
 * runs dry.
 */
#include "tools/gateway/GatewayPeer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/detail/GatewayConnection.h"

namespace gateway {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view kLoopbackAddresses[] = {"127.0.0.1", "127.0.0.2", "::1"};
constexpr int kPortAttempts = 20;           // a free port on one address may be taken on another
constexpr double kLongestRunSeconds = 1e7;  // keeps the time bound inside the clock's range

// Parsed addresses are compared, not text, so another spelling such as "0:0:0:0:0:0:0:1" is
// accepted for "::1".
bool IsAllowedAddress(const asio::ip::address& address) {
    for (std::string_view text : kLoopbackAddresses)
        if (asio::ip::make_address(text) == address) return true;
    return false;
}

}  // namespace

struct GatewayPeer::Impl final : detail::PeerServices {
    // The config refers into script.listen, so that vector must not change while listeners exist.
    // Pending accepts hold a reference to the Listener itself, which is why the list stores
    // pointers: growing it does not move them.
    struct Listener {
        Listener(asio::io_context& io, tcp::endpoint endpoint, const ListenAddress& config)
            : endpoint(endpoint), acceptor(io), config(config) {}
        tcp::endpoint endpoint;
        tcp::acceptor acceptor;  // bound and listening, or only bound while refusing
        const ListenAddress& config;
    };

    Impl(GatewayScript s, LogHook l) : script(std::move(s)), log(std::move(l)), boundTimer(io) {}

    // PeerServices, on the gateway's thread.
    const GatewayScript& Script() const override { return script; }
    // Check fills in a missing key before the thread starts, so the pointer is set whenever a
    // connection asks.
    const GatewayKey& Key() const override { return *script.key; }
    std::shared_ptr<detail::Session> FindSession(std::int64_t id) const override {
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second;
    }
    void AddSession(std::int64_t id, std::shared_ptr<detail::Session> session) override {
        sessions[id] = std::move(session);
    }
    // The change runs with the mutex held, so it must not call Record or Snapshot, which would
    // lock it again. Waiters are woken after the lock is released and can take it at once.
    void Record(const std::function<void(GatewayRecord&)>& change) override {
        {
            std::lock_guard lock(mutex);
            change(record);
        }
        changed.notify_all();
    }
    void Log(std::string_view line) override {
        if (log) log(line);
    }
    // The gateway ends by itself once it accepts no more and its last connection is gone. While
    // stopping, this only removes the entry.
    void ConnectionEnded(int index) override {
        live.erase(index);
        if (!stopping && accepted >= script.maxConnections && live.empty())
            StopInternal(StopReason::ConnectionBound);
    }

    bool Check() {
        if (!IsValidInitialKey(script.initialKey))
            return Fail("the initial key must be 24 printable ASCII characters");
        if (script.listen.empty()) return Fail("no address to listen on");
        if (script.maxConnections < 1) return Fail("maxConnections must be at least 1");
        // Written in the negative to refuse NaN as well: every comparison with NaN is false, so a
        // plain "< 0" would let it pass.
        if (!(script.maxSeconds >= 0)) return Fail("maxSeconds must not be negative");
        if (script.maxFrameBytes < kHeaderBytes) return Fail("maxFrameBytes must be at least 8");
        std::vector<asio::ip::address> seen;
        for (const ListenAddress& listen : script.listen) {
            boost::system::error_code ec;
            const asio::ip::address address = asio::ip::make_address(listen.address, ec);
            if (ec || !IsAllowedAddress(address))
                return Fail("address \"" + listen.address + "\" is not one of 127.0.0.1, 127.0.0.2, ::1");
            if (std::find(seen.begin(), seen.end(), address) != seen.end())
                return Fail("address " + listen.address + " is given twice");
            seen.push_back(address);
        }
        // A key supplied by the script is kept. Generation comes last, so a bad script fails
        // before that work is done.
        if (!script.key) {
            script.key = GatewayKey::Generate(script.rsaBits, &error);
            if (!script.key) return false;
        }
        return true;
    }

    bool Fail(std::string text) {
        error = std::move(text);
        return false;
    }

    // Binds every address to one port: the script's, or one picked on the first address and reused.
    bool Bind() {
        boost::system::error_code ec;
        for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
            // Each attempt starts over with no listeners, which releases the port picked last
            // time.
            listeners.clear();
            std::uint16_t chosen = script.port;
            bool inUse = false;
            for (const ListenAddress& listen : script.listen) {
                auto listener = std::make_unique<Listener>(
                    io, tcp::endpoint(asio::ip::make_address(listen.address), chosen), listen);
                if (!Open(*listener, ec)) {
                    // A retry helps only if the system picked the port and a later address finds
                    // it taken. A fixed port, or a failure on the first address, would fail the
                    // same way again.
                    inUse = ec == asio::error::address_in_use && script.port == 0 && !listeners.empty();
                    if (!inUse) return Fail("cannot bind " + listen.address + ": " + ec.message());
                    break;
                }
                // With port 0 the first bind picks, say, 50123, and the remaining addresses are
                // then bound to 50123. The endpoint keeps that number so the listener can be
                // reopened on it later.
                chosen = listener->acceptor.local_endpoint().port();
                listener->endpoint.port(chosen);
                listeners.push_back(std::move(listener));
            }
            if (!inUse) {
                port = chosen;
                return true;
            }
        }
        return Fail("no port is free on every address");
    }

    bool Open(Listener& listener, boost::system::error_code& ec) {
        listener.acceptor.open(listener.endpoint.protocol(), ec);
        // Set before the bind, so that the port can be taken again while earlier connections on it
        // are still winding down.
        if (!ec) listener.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) listener.acceptor.bind(listener.endpoint, ec);
        // When refusing, the socket is bound but does not listen: the port stays reserved and the
        // system turns connection attempts away.
        if (!ec && !refusing) listener.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        // Closing after a failure lets a later Open start afresh; opening an acceptor that is
        // still open is an error.
        if (ec) {
            boost::system::error_code ignored;
            listener.acceptor.close(ignored);
        }
        return !ec;
    }

    // One accept is pending per listener, and OnAccept has to ask for the next one. Closed
    // listeners stay in the list, so the captured reference remains valid when the aborted handler
    // runs.
    void Accept(Listener& listener) {
        listener.acceptor.async_accept(
            [this, &listener](const boost::system::error_code& ec, tcp::socket socket) {
                OnAccept(listener, ec, std::move(socket));
            });
    }

    void OnAccept(Listener& listener, const boost::system::error_code& ec, tcp::socket socket) {
        // An accept that completed just before its listener was closed still arrives here without
        // an error, hence the flags beside the abort code. Its socket closes on return.
        if (ec == asio::error::operation_aborted || stopping || acceptingDone || refusing) return;
        if (ec) {  // a connection that failed in the backlog; the next one may be fine
            Log("accept failed: " + ec.message());
            Accept(listener);
            return;
        }
        // Indexes start at 0 in accept order over all addresses, and session ids follow them: with
        // a first id of 1000, the third connection gets 1002.
        const int index = accepted++;
        const std::int64_t sessionId = script.firstSessionId + index;
        // A copy, because it is moved into the connection while the script must still serve later
        // ones.
        ConnectionScript connectionScript = ScriptFor(listener, index);
        Record([&](GatewayRecord& r) {
            ConnectionRecord connection;
            connection.index = index;
            connection.localAddress = listener.config.address;
            connection.sessionId = connectionScript.mode == ConnectionScript::Mode::Normal ? sessionId : 0;
            r.connections.push_back(std::move(connection));
        });
        Log("connection " + std::to_string(index) + ": accepted on " + listener.config.address);
        auto connection = std::make_shared<detail::GatewayConnection>(*this, std::move(socket), index,
                                                                      sessionId, std::move(connectionScript));
        // Entered before Begin, so that a connection that ends at once is found and removed by
        // ConnectionEnded. The accept limits below are settled before Begin for the same reason.
        live[index] = connection;
        if (accepted >= script.maxConnections) {
            acceptingDone = true;
            Log("connection bound reached: accepting no more");
            CloseListeners();
        } else if (script.refuseAfter >= 0 && accepted >= script.refuseAfter) {
            // The accept count never falls, so if accepting is switched on again after this point,
            // the next connection switches it off once more.
            SetRefusingInternal(true);
        } else {
            Accept(listener);
        }
        connection->Begin();
    }

    // The address's own script, else the one for this place in accept order, else the default.
    const ConnectionScript& ScriptFor(const Listener& listener, int index) const {
        // An address with its own script still uses up a place: if connection 0 arrives there,
        // connections[0] goes unused.
        if (listener.config.connection) return *listener.config.connection;
        if (index < static_cast<int>(script.connections.size())) return script.connections[index];
        return script.defaultConnection;
    }

    void CloseListeners() {
        for (auto& listener : listeners) {
            boost::system::error_code ignored;
            listener->acceptor.close(ignored);
        }
    }

    void SetRefusingInternal(bool value) {
        if (stopping || acceptingDone || value == refusing) return;
        refusing = value;
        Log(refusing ? "refusing connections" : "accepting connections");
        // A listening socket cannot go back to being merely bound, so each one is closed and
        // reopened in the new mode. One that fails to reopen stays closed while the others carry
        // on.
        CloseListeners();
        for (auto& listener : listeners) {
            boost::system::error_code ec;
            if (!Open(*listener, ec)) {
                Log("cannot bind " + listener->config.address + " again: " + ec.message());
                continue;
            }
            if (!refusing) Accept(*listener);
        }
        Record([&](GatewayRecord& r) { r.refusing = value; });  // once the sockets are in their new state
    }

    // The first reason wins and later calls do nothing. The flag is set before the connections are
    // closed, so their ConnectionEnded calls cannot start a second stop.
    void StopInternal(StopReason reason) {
        if (stopping) return;
        stopping = true;
        Record([&](GatewayRecord& r) { r.stopReason = reason; });
        Log(reason == StopReason::TimeBound         ? "stopping: time bound reached"
            : reason == StopReason::ConnectionBound ? "stopping: connection bound reached"
                                                    : "stopping");
        CloseListeners();
        boundTimer.cancel();
        const auto connections = live;  // each Close removes itself from `live`
        for (const auto& [index, connection] : connections) connection->Close();
    }

    void Run() {
        try {
            io.run();
        } catch (const std::exception& e) {
            Log(std::string("gateway thread failed: ") + e.what());
        }
        // Connections are released before stopped is published, so whoever WaitForStop wakes finds
        // none left in the list. If the loop ended through an exception, no reason was recorded
        // and Requested stands in.
        live.clear();
        Record([](GatewayRecord& r) {
            if (r.stopReason == StopReason::None) r.stopReason = StopReason::Requested;
            r.stopped = true;
        });
    }

    GatewayScript script;
    LogHook log;
    std::string error;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    GatewayRecord record;  // guarded by mutex

    // Destroyed in reverse: connections, timer and acceptors go before the io_context they use.
    asio::io_context io;
    asio::steady_timer boundTimer;
    std::vector<std::unique_ptr<Listener>> listeners;                // gateway thread once started
    std::map<int, std::shared_ptr<detail::GatewayConnection>> live;  // gateway thread
    std::map<std::int64_t, std::shared_ptr<detail::Session>>
        sessions;  // gateway thread; every id, old and new
    // Counts every connection ever accepted, not those still open; the indexes, session ids and
    // limits all derive from it.
    int accepted = 0;
    bool refusing = false;
    bool acceptingDone = false;
    bool stopping = false;

    bool started = false;
    std::mutex joinMutex;
    std::thread thread;  // guarded by joinMutex once started
};

GatewayPeer::GatewayPeer(GatewayScript script, LogHook log)
    : impl_(std::make_unique<Impl>(std::move(script), std::move(log))) {}

// The handlers and the thread use Impl by reference, so the thread has to be joined before Impl is
// destroyed.
GatewayPeer::~GatewayPeer() {
    Stop();
}

bool GatewayPeer::Start() {
    Impl& p = *impl_;
    // The flag is never cleared, so a stopped gateway cannot run again; after a failed Start it is
    // still false and another try is allowed.
    if (p.started) return p.Fail("the gateway was started already");
    p.refusing = p.script.refuse;
    p.record.refusing = p.refusing;
    if (!p.Check() || !p.Bind()) {
        p.listeners.clear();
        return false;
    }
    p.started = true;
    if (!p.refusing)
        for (auto& listener : p.listeners) p.Accept(*listener);
    // The timer also gives the event loop work when nothing is being accepted; without it a
    // refusing gateway's loop would return at once. A bound of 0 stops the gateway as soon as it
    // runs.
    p.boundTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(p.script.maxSeconds, kLongestRunSeconds))));
    p.boundTimer.async_wait([&p](const boost::system::error_code& ec) {
        // Cancelling the timer calls this with an error, so only a real expiry counts as the time
        // bound.
        if (!ec) p.StopInternal(StopReason::TimeBound);
    });
    std::lock_guard lock(p.joinMutex);
    p.thread = std::thread([&p] { p.Run(); });
    return true;
}

const std::string& GatewayPeer::Error() const {
    return impl_->error;
}

std::uint16_t GatewayPeer::Port() const {
    return impl_->port;
}

// Returns before the action is carried out. An index that is unknown or whose connection has ended
// is ignored.
void GatewayPeer::Perform(int connection, Action action) {
    Impl& p = *impl_;
    asio::post(p.io, [&p, connection, action = std::move(action)] {
        auto it = p.live.find(connection);
        if (it != p.live.end()) it->second->Perform(action);
    });
}

void GatewayPeer::SetRefusing(bool refusing) {
    Impl& p = *impl_;
    asio::post(p.io, [&p, refusing] { p.SetRefusingInternal(refusing); });
}

void GatewayPeer::Stop() {
    Impl& p = *impl_;
    if (!p.started) return;
    // Held through the join, so a second caller waits for the stop and then finds nothing to join.
    // Stop must not be called on the gateway thread, for instance from the log hook, since a
    // thread cannot join itself.
    std::lock_guard lock(p.joinMutex);
    if (!p.thread.joinable()) return;
    // If the loop has already ended, this stays unrun and the join returns promptly.
    asio::post(p.io, [&p] { p.StopInternal(StopReason::Requested); });
    p.thread.join();
}

GatewayRecord GatewayPeer::Snapshot() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->record;
}

bool GatewayPeer::WaitFor(const std::function<bool(const GatewayRecord&)>& done,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The predicate runs with the mutex held, at first and after each wake-up, so it must not call
    // Snapshot. On a timeout its last answer is returned.
    return impl_->changed.wait_for(lock, timeout, [&] { return done(impl_->record); });
}

bool GatewayPeer::WaitForStop(std::chrono::milliseconds timeout) const {
    return WaitFor([](const GatewayRecord& r) { return r.stopped; }, timeout);
}

}  // namespace gateway
