#include "tools/qqlobby/LobbyPeer.h"

#include <condition_variable>
#include <thread>
#include <utility>

#include <rapidjson/document.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace qqlobby {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::string_view kPathPrefix = "/websocket/";

}  // namespace

// Matches whole, lower-case words; `out` is left unwritten when the result is false.
bool ParseBehaviour(std::string_view word, Behaviour& out) {
    if (word == "answer") {
        out = Behaviour::Answer;
    } else if (word == "silent") {
        out = Behaviour::Silent;
    } else if (word == "close") {
        out = Behaviour::Close;
    } else if (word == "refuse") {
        out = Behaviour::Refuse;
    } else {
        return false;
    }
    return true;
}

struct LobbyPeer::Impl {
    // Destroyed in reverse: the acceptor and the connections' handlers go before the io_context.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    unsigned short port = 0;  // read before the thread starts: the acceptor is the thread's
    std::thread thread;

    mutable std::mutex mutex;
    // Serves waits for texts and waits for attempts alike, so it is signalled with notify_all:
    // notify_one might wake a waiter whose count has not changed.
    mutable std::condition_variable changed;
    // Must never be empty, or the index computed in NextConnection would wrap around.
    std::vector<Behaviour> plan{Behaviour::Answer};    // guarded by mutex
    std::vector<std::string> attempts;                 // guarded by mutex
    std::vector<SeenText> texts;                       // guarded by mutex
    // Empty means that ReplyTo chooses the reply.
    std::string replyOverride;                         // guarded by mutex
    std::function<void(const std::string&)> observer;  // guarded by mutex

    Behaviour NextConnection(const std::string& target, int& index) {
        std::function<void(const std::string&)> tell;
        Behaviour behaviour;
        {
            std::lock_guard lock(mutex);
            attempts.push_back(target);
            index = static_cast<int>(attempts.size());
            // The first attempt takes entry 0. With a plan of three, attempt 5 gives min(5, 3) - 1
            // = 2, the last entry.
            const std::size_t at = std::min(attempts.size(), plan.size()) - 1;
            behaviour = plan[at];
            // Copied so that it runs after the lock is released; an observer that calls Attempts()
            // or Texts() would otherwise deadlock on the mutex.
            tell = observer;
        }
        changed.notify_all();
        if (tell) tell("upgrade " + std::to_string(index) + " " + target);
        return behaviour;
    }

    // Records a received text; the reply an answering connection sends to it.
    std::string Record(int connection, std::string text) {
        std::function<void(const std::string&)> tell;
        std::string reply;
        {
            std::lock_guard lock(mutex);
            texts.push_back({connection, text});
            tell = observer;
            reply = replyOverride;
        }
        changed.notify_all();
        if (tell) tell("text " + std::to_string(connection) + " " + LobbyPeer::CommandOf(text));
        // An empty result tells the connection to send nothing.
        return reply.empty() ? LobbyPeer::ReplyTo(text) : reply;
    }

    void Accept();
};

namespace {

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(LobbyPeer::Impl& peer, tcp::socket socket) : peer(peer), ws(std::move(socket)) {}

    LobbyPeer::Impl& peer;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> refusal;
    // A member because asio::buffer refers to these bytes without copying them; they must stay
    // unchanged until the write has finished.
    std::string reply;
    int index = 0;

    // Reads the HTTP request separately from the WebSocket handshake, so that its target can be
    // recorded and a plain 403 sent. Cannot move into the constructor, since shared_from_this
    // needs an owning shared_ptr first.
    void Begin() {
        http::async_read(ws.next_layer(), buffer, request,
                         [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                             if (!ec) self->OnRequest();
                         });
    }

    void OnRequest() {
        const std::string target(request.target());
        // Comes before the check of the path, so a request for another path is recorded and uses
        // up a plan entry as well.
        Behaviour behaviour = peer.NextConnection(target, index);
        // rfind with position 0 tests for the prefix. "/websocket/A7" passes; "/websocket/" alone
        // does not, as something must follow the prefix.
        const bool wanted = websocket::is_upgrade(request) && target.rfind(kPathPrefix, 0) == 0 &&
                            target.size() > kPathPrefix.size();
        if (behaviour == Behaviour::Refuse || !wanted) {
            refusal = http::response<http::string_body>(http::status::forbidden, request.version());
            refusal.set(http::field::content_type, "text/plain");
            refusal.body() = "refused";
            // Sets Content-Length from the body, so the body has to be filled in first.
            refusal.prepare_payload();
            http::async_write(ws.next_layer(), refusal,
                              [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
                                  boost::system::error_code ignored;
                                  self->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both,
                                                                          ignored);
                              });
            return;
        }
        ws.async_accept(request, [self = shared_from_this(), behaviour](const boost::system::error_code& ec) {
            if (ec) return;
            if (behaviour == Behaviour::Close) {
                // The handler does nothing, but its copy of `self` keeps the stream alive until
                // the close is done.
                self->ws.async_close(websocket::close_code::normal,
                                     [self](const boost::system::error_code&) {});
                return;
            }
            self->Read(behaviour);
        });
    }

    void Read(Behaviour behaviour) {
        // async_read appends to the buffer; without this, a text would begin with the one before
        // it.
        buffer.consume(buffer.size());
        ws.async_read(
            buffer, [self = shared_from_this(), behaviour](const boost::system::error_code& ec, std::size_t) {
                // Also the normal end of a connection: no new operation is started, so the last
                // reference goes with this handler.
                if (ec) return;
                std::string reply =
                    self->peer.Record(self->index, beast::buffers_to_string(self->buffer.cdata()));
                // A silent connection gets its texts recorded too, then goes straight back to
                // reading.
                if (behaviour == Behaviour::Answer) {
                    self->reply = std::move(reply);
                    if (!self->reply.empty()) {
                        self->ws.text(true);
                        // The next read starts from the write's handler, so `reply` is not
                        // overwritten while it is being sent.
                        self->ws.async_write(
                            asio::buffer(self->reply),
                            [self, behaviour](const boost::system::error_code& error, std::size_t) {
                                if (!error) self->Read(behaviour);
                            });
                        return;
                    }
                }
                self->Read(behaviour);
            });
    }
};

}  // namespace

// Handles one accept at a time and queues the next from the handler; an error ends the chain.
void LobbyPeer::Impl::Accept() {
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Connection>(*this, std::move(socket))->Begin();
        Accept();
    });
}

LobbyPeer::LobbyPeer(unsigned short port) : impl_(std::make_unique<Impl>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    // Must be queued before the thread starts, as io.run() returns at once when there is no work.
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// stop() lets run() return despite pending operations. The join must follow before Impl is
// destroyed, because destroying a joinable std::thread terminates the program.
LobbyPeer::~LobbyPeer() {
    impl_->io.stop();
    impl_->thread.join();
}

void LobbyPeer::SetReplyOverride(std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->replyOverride = std::move(text);
}

// Attempts are counted from the peer's start, not from this call: after two attempts, the next
// connection takes the new plan's third entry, or its last if it is shorter.
void LobbyPeer::SetPlan(std::vector<Behaviour> plan) {
    if (plan.empty()) plan.push_back(Behaviour::Answer);
    std::lock_guard lock(impl_->mutex);
    impl_->plan = std::move(plan);
}

void LobbyPeer::SetObserver(std::function<void(const std::string& line)> observer) {
    std::lock_guard lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

unsigned short LobbyPeer::Port() const {
    return impl_->port;
}

std::vector<std::string> LobbyPeer::Attempts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->attempts;
}

std::vector<SeenText> LobbyPeer::Texts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->texts;
}

// Returns at once if enough texts are already there, and false if the limit passes first.
bool LobbyPeer::WaitForTexts(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->texts.size() >= count; });
}

bool LobbyPeer::WaitForAttempts(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->attempts.size() >= count; });
}

std::string LobbyPeer::CommandOf(std::string_view text) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // The order matters: HasMember may be asked of an object only. A text such as
    // {'cmd':'game_exit'} is no valid JSON because of its single quotes, and comes back whole.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("cmd") || !doc["cmd"].IsString())
        return std::string(text);
    return std::string(doc["cmd"].GetString(), doc["cmd"].GetStringLength());
}

// Since CommandOf returns text that is not JSON unchanged, a bare pay is answered like
// {"cmd":"pay"}.
std::string LobbyPeer::ReplyTo(std::string_view text) {
    const std::string cmd = CommandOf(text);
    if (cmd == "pay") return R"({"cmd":"pay_close"})";
    if (cmd == "open_web") return R"({"cmd":"web_close"})";
    return {};
}

}  // namespace qqlobby
