/*
 * Runs one WebSocket session, plain or TLS, as a chain of asynchronous steps on a private
 * io_context. ConnectAsync parses the address and starts the chain: resolve, connect, TLS
 * handshake where needed, WebSocket handshake, then a read that renews itself after each message.
 * Sends go through a queue that has one write in flight at a time. Each pending step holds a
 * shared pointer to Impl, so Impl can outlive the client object; the `dropped` flag then turns
 * late completions into no-ops. Completions run inside Poll, or inside Drain during teardown.
 */
#include "net/websocket/detail/WebSocketClient.h"

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "engine/web/HttpSettings.h"

namespace QV::WNet::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Reported to onClose when an open session ends through an error instead of a close frame from the
// peer.
constexpr int kAbnormalClosure = 1006;

struct ParsedAddress {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

std::optional<ParsedAddress> Parse(const std::string& address) {
    ParsedAddress parsed;
    std::string rest;
    if (address.rfind("ws://", 0) == 0) {
        rest = address.substr(5);
    } else if (address.rfind("wss://", 0) == 0) {
        parsed.tls = true;
        rest = address.substr(6);
    } else {
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    parsed.target = slash == std::string::npos ? "/" : rest.substr(slash);
    parsed.port = parsed.tls ? "443" : "80";
    if (!authority.empty() && authority.front() == '[') {  // [v6]:port
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        // For "[::1]:8080" the closing bracket is at index 4, so the host is the 3 characters
        // "::1" and the port starts at index 6. The brackets are needed because the host has
        // colons of its own.
        parsed.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            parsed.port = authority.substr(close + 2);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string::npos) parsed.port = authority.substr(colon + 1);
    }
    if (parsed.host.empty() || parsed.port.empty()) return std::nullopt;
    return parsed;
}

}  // namespace

struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context io;
    asio::ssl::context tlsContext{asio::ssl::context::tls_client};
    tcp::resolver resolver{io};
    std::variant<std::monostate, std::unique_ptr<PlainStream>, std::unique_ptr<TlsStream>> stream;
    ParsedAddress target;
    Handlers handlers;
    ReadyState state = ReadyState::Closed;
    bool started = false;
    bool dropped = false;  // destroyed or failed: completions do nothing
    beast::flat_buffer readBuffer;
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        bool text = false;
    };
    std::deque<Outgoing> writes;
    bool writing = false;
    // Payload bytes queued and not yet written, text messages included. SendAsync and
    // SendTextAsync add to it, and OnWrite subtracts a message once it is written; a dropped
    // session leaves the rest counted.
    std::size_t buffered = 0;
    // Remembers a close that cannot start yet, because the handshake or a write is still running.
    // OnHandshake and OnWrite pick it up, and new sends are refused from then on.
    bool closeWanted = false;
    bool polling = false;   // inside Poll()
    bool orphaned = false;  // the client object is gone

    // Runs the cancelled operations to their end, so that none keeps this record alive.
    void Drain() {
        // An io_context that ran out of work stays stopped until restarted, and run_for would
        // return at once. The two seconds are an upper limit on blocking the caller; it returns
        // sooner when no work is left.
        io.restart();
        io.run_for(std::chrono::seconds(2));
    }

    // Calls `f` with whichever stream type is in use, so `f` must compile for both. Before Start
    // there is no stream and nothing is called, which lets Shut run on a client that never
    // connected.
    template <typename F>
    void WithStream(F&& f) {
        if (auto* plain = std::get_if<std::unique_ptr<PlainStream>>(&stream)) {
            f(**plain);
        } else if (auto* tls = std::get_if<std::unique_ptr<TlsStream>>(&stream)) {
            f(**tls);
        }
    }

    // Ends the session on an error and fires at most one event: onClose with 1006 if the session
    // had been open, onError if it never got that far. The old state must be read before it is
    // overwritten, and `dropped` is set before Shut so that the completions it cancels do not
    // report again.
    void Fail(const std::string& message) {
        if (dropped) return;
        const bool wasOpen = state == ReadyState::Open || state == ReadyState::Closing;
        state = ReadyState::Closed;
        dropped = true;
        Shut();
        if (wasOpen) {
            if (handlers.onClose) handlers.onClose(kAbnormalClosure, message);
        } else if (handlers.onError) {
            handlers.onError(message);
        }
    }

    void Shut() {
        boost::system::error_code ignored;
        resolver.cancel();
        WithStream([&](auto& ws) {
            // A refused handshake leaves its timer running; stopped here, the drain does not wait for it.
            ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                          websocket::stream_base::none(), false});
            // Closing the socket makes the pending operations complete with an error. Those
            // completions still have to run, in a later Poll or in Drain.
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
    }

    void Start() {
        if (target.tls) {
            // The context must be configured before the stream is built, because a TLS stream
            // takes its settings from the context at creation.
            tlsContext.set_verify_mode(asio::ssl::verify_peer);
            const std::string caFile = engine::HttpSettings::CaFile();
            if (caFile.empty()) {
                tlsContext.set_default_verify_paths();
            } else {
                // A configured file is used instead of the system's authorities, not in addition
                // to them. If it cannot be loaded, this throws out of ConnectAsync.
                tlsContext.load_verify_file(caFile);
            }
            auto ws = std::make_unique<TlsStream>(io, tlsContext);
            ws->next_layer().set_verify_callback(asio::ssl::host_name_verification(target.host));
            // SNI names the host; an address literal is checked against the certificate's IP entries.
            boost::system::error_code ec;
            asio::ip::make_address(target.host, ec);
            if (ec && !SSL_set_tlsext_host_name(ws->next_layer().native_handle(), target.host.c_str()))
                throw std::runtime_error("cannot set the TLS server name");
            stream = std::move(ws);
        } else {
            stream = std::make_unique<PlainStream>(io);
        }
        state = ReadyState::Connecting;
        resolver.async_resolve(target.host, target.port,
                               [self = shared_from_this()](const boost::system::error_code& ec,
                                                           tcp::resolver::results_type results) {
                                   self->OnResolve(ec, std::move(results));
                               });
    }

    void OnResolve(const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
        if (dropped) return;
        if (ec) return Fail(ec.message());
        WithStream([&](auto& ws) {
            beast::get_lowest_layer(ws).async_connect(
                results, [self = shared_from_this()](const boost::system::error_code& error,
                                                     const tcp::endpoint&) { self->OnConnect(error); });
        });
    }

    void OnConnect(const boost::system::error_code& ec) {
        if (dropped) return;
        if (ec) return Fail(ec.message());
        if (auto* tls = std::get_if<std::unique_ptr<TlsStream>>(&stream)) {
            (*tls)->next_layer().async_handshake(
                asio::ssl::stream_base::client,
                [self = shared_from_this()](const boost::system::error_code& error) { self->OnTls(error); });
            return;
        }
        // A plain connection has no TLS step, so it enters the next stage directly with a success
        // code.
        OnTls({});
    }

    void OnTls(const boost::system::error_code& ec) {
        if (dropped) return;
        if (ec) return Fail(ec.message());
        WithStream([&](auto& ws) {
            // Bounds the opening and the closing handshakes; an open session has no idle limit.
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            ws.binary(true);
            ws.async_handshake(target.host, target.target,
                               [self = shared_from_this()](const boost::system::error_code& error) {
                                   self->OnHandshake(error);
                               });
        });
    }

    void OnHandshake(const boost::system::error_code& ec) {
        if (dropped) return;
        if (ec) return Fail(ec.message());
        // The state is Open before onOpen fires, so the handler can already send. A close
        // requested while connecting starts after onOpen; if the handler dropped the client,
        // StartClose sees `dropped` and returns.
        state = ReadyState::Open;
        Read();
        if (handlers.onOpen) handlers.onOpen();
        if (closeWanted) StartClose();
    }

    void Read() {
        WithStream([&](auto& ws) {
            ws.async_read(readBuffer, [self = shared_from_this()](const boost::system::error_code& ec,
                                                                  std::size_t) { self->OnRead(ec); });
        });
    }

    void OnRead(const boost::system::error_code& ec) {
        if (dropped) return;
        // The peer's close frame has arrived, whichever side began the closing. This is the
        // orderly end, so its code and reason go to onClose. They are copied out before Shut and
        // the handler run.
        if (ec == websocket::error::closed) {
            int code = 1005;
            std::string reason;
            WithStream([&](auto& ws) {
                code = ws.reason().code;
                reason = std::string(ws.reason().reason.c_str());
            });
            state = ReadyState::Closed;
            dropped = true;
            Shut();
            if (handlers.onClose) handlers.onClose(code, reason);
            return;
        }
        if (ec) return Fail(ec.message());
        const auto data = readBuffer.cdata();
        // The payload is copied out and the text flag fetched before Read() starts again, since
        // the next read reuses the buffer and changes what got_text() answers. The handler comes
        // last, so that the next read is already pending if it drops the client.
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()),
                                        static_cast<const std::uint8_t*>(data.data()) + data.size());
        readBuffer.consume(readBuffer.size());
        bool text = false;
        WithStream([&](auto& ws) { text = ws.got_text(); });
        Read();
        if (text && handlers.onText) {
            handlers.onText(std::string(bytes.begin(), bytes.end()));
        } else if (handlers.onMessage) {
            handlers.onMessage(std::move(bytes));
        }
    }

    // Starts the front message unless a write is in flight, as the stream allows one write at a
    // time. The message stays in the queue until OnWrite, because the operation refers to its
    // bytes without copying them; push_back on a deque leaves that element in place.
    void Write() {
        if (writing || writes.empty() || dropped) return;
        writing = true;
        WithStream([&](auto& ws) {
            ws.text(writes.front().text);
            ws.async_write(asio::buffer(writes.front().bytes),
                           [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                               self->OnWrite(ec);
                           });
        });
    }

    void OnWrite(const boost::system::error_code& ec) {
        writing = false;
        if (dropped) return;
        if (ec) return Fail(ec.message());
        // With messages of 10, 20 and 5 bytes queued, the count goes from 35 to 25 here and the
        // next write starts. The close waits until the queue is empty, so messages accepted before
        // CloseAsync go out first.
        buffered -= writes.front().bytes.size();
        writes.pop_front();
        if (!writes.empty()) {
            Write();
        } else if (closeWanted) {
            StartClose();
        }
    }

    void StartClose() {
        // Callable at any time: it does nothing unless the session is open with no write in
        // flight. During a write, OnWrite calls it again once the queue is empty.
        if (dropped || state != ReadyState::Open || writing) return;
        state = ReadyState::Closing;
        WithStream([&](auto& ws) {
            ws.async_close(websocket::close_code::normal,
                           [self = shared_from_this()](const boost::system::error_code&) {
                               // The read side sees the peer's answer and fires the close event.
                           });
        });
    }
};

WebSocketClient::WebSocketClient(std::string address)
    : address_(std::move(address)), impl_(std::make_shared<Impl>()) {}

// Handlers are cleared and `dropped` is set before Shut, so the cancelled operations fire no
// event. `orphaned` tells a Poll still on the stack to do the drain itself.
WebSocketClient::~WebSocketClient() {
    impl_->handlers = {};
    impl_->dropped = true;
    impl_->orphaned = true;
    impl_->Shut();
    // Inside Poll (an event dropped the client) the drain waits until the event has returned.
    if (!impl_->polling) impl_->Drain();
}

void WebSocketClient::SetHandlers(Handlers handlers) {
    impl_->handlers = std::move(handlers);
}

void WebSocketClient::ClearHandlers() {
    impl_->handlers = {};
}

void WebSocketClient::ConnectAsync() {
    if (impl_->started) return;
    std::optional<ParsedAddress> parsed = Parse(address_);
    if (!parsed) throw std::invalid_argument("Invalid WebSocket address");
    impl_->target = std::move(*parsed);
    // One client makes one connection attempt, and later calls return at the top. An invalid
    // address throws before this flag is set.
    impl_->started = true;
    impl_->Start();
}

void WebSocketClient::CloseAsync() {
    Impl& impl = *impl_;
    if (impl.state == ReadyState::Connecting) {
        impl.closeWanted = true;
        return;
    }
    impl.closeWanted = true;
    impl.StartClose();
}

void WebSocketClient::SendAsync(std::span<const std::uint8_t> data, std::size_t count) {
    Impl& impl = *impl_;
    if (impl.state != ReadyState::Open || impl.closeWanted) return;
    // A count beyond the data is cut to its length: 8 bytes with a count of 20 sends 8. The bytes
    // are copied into the queue, so the caller may reuse its buffer at once.
    count = std::min(count, data.size());
    impl.writes.push_back({{data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count)}, false});
    impl.buffered += count;
    impl.Write();
}

void WebSocketClient::SendTextAsync(std::string text) {
    Impl& impl = *impl_;
    if (impl.state != ReadyState::Open || impl.closeWanted) return;
    impl.buffered += text.size();
    impl.writes.push_back({{text.begin(), text.end()}, true});
    impl.Write();
}

WebSocketClient::ReadyState WebSocketClient::State() const {
    return impl_->state;
}

std::size_t WebSocketClient::BufferedAmount() const {
    return impl_->buffered;
}

// Runs what is ready without waiting. The restart is needed each time, because a context that ran
// out of work would otherwise run nothing. The local shared pointer keeps Impl alive when a
// handler destroys the client.
void WebSocketClient::Poll() {
    const auto keep = impl_;  // an event may drop the client
    keep->polling = true;
    keep->io.restart();
    keep->io.poll();
    keep->polling = false;
    if (keep->orphaned) keep->Drain();
}

}  // namespace QV::WNet::detail
