/*
 * Serves HTTP or HTTPS on a loopback port from one background thread that runs a single
 * io_context. The constructor binds, listens and queues the first accept before that thread
 * starts. An accepted socket becomes a session, which lives as long as one of its callbacks is
 * pending. The session reads a request, has the handler answer it, records it, writes the reply
 * and reads again while the connection is kept alive. Test threads see the recorded exchanges
 * through a mutex and a condition variable, while the port is fixed before the thread exists and
 * needs no lock.
 */
#include "tools/testsupport/LocalHttpServer.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The sizes are compared first because std::equal takes its length from a alone and would read
// past a shorter b.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a signed char holds for
               // bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::string* HttpExchange::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name)) return &value;
    return nullptr;
}

struct LocalHttpServer::Impl {
    Handler handler;
    bool tls = false;
    asio::io_context io;  // first: outlives the acceptor and the sessions' sockets
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    unsigned short port = 0;  // read once bound: the acceptor belongs to the server's thread
    mutable std::mutex mutex;
    std::vector<HttpExchange> exchanges;  // guarded by mutex
    mutable std::condition_variable exchanged;
    std::thread thread;

    void Accept();

    // The handler runs outside the lock, so a slow one does not block Exchanges(). The exchange is
    // stored before the caller writes the reply, so a client that has its answer already finds its
    // request recorded. A handler must not throw: the exception would leave io.run() and end the
    // process.
    HttpReply Handle(HttpExchange exchange) {
        HttpReply reply = handler(exchange);
        {
            std::lock_guard lock(mutex);
            exchanges.push_back(std::move(exchange));
        }
        // Wakes all waiters, since each may wait for a different count.
        exchanged.notify_all();
        return reply;
    }
};

namespace {

template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
  public:
    Session(LocalHttpServer::Impl* server, Stream stream) : server_(server), stream_(std::move(stream)) {}

    // Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns
    // the session. After a failed handshake no callback holds the session any more, so it is
    // destroyed and its socket closes.
    void Start() {
        // Has to be decided at compile time: a plain tcp_stream has no async_handshake.
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->Read();
                                    });
        } else {
            Read();
        }
    }

  private:
    void Read() {
        // Drops the fields and body of the previous request. buffer_ is kept, as it may already
        // hold the first bytes of the next one.
        request_ = {};
        http::async_read(
            stream_, buffer_, request_,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return;  // closed by the client, or the server stops
        HttpExchange exchange;
        exchange.method = std::string(request_.method_string());
        exchange.target = std::string(request_.target());
        exchange.version = request_.version();
        for (const auto& field : request_)
            exchange.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        exchange.body = request_.body();
        exchange.chunked = request_.chunked();
        const bool head = request_.method() == http::verb::head;
        // Runs the handler on the io thread, so other connections wait until it returns.
        HttpReply reply = server_->Handle(std::move(exchange));
        // The request has been recorded by now, so WaitForExchanges() counts it although no answer
        // follows.
        if (reply.silent) {
            Read();  // waits until the client gives up and closes
            return;
        }
        // A member and not a local, because async_write refers to it until its callback runs.
        response_ = {};
        response_.version(request_.version());
        response_.result(static_cast<unsigned>(reply.status));
        // insert() adds a field even when the name is there already, so two Set-Cookie headers
        // both reach the client.
        for (const auto& [name, value] : reply.headers) response_.insert(name, value);
        response_.keep_alive(request_.keep_alive());
        // With a body of 5 bytes, HEAD gets Content-Length 5 and no body. prepare_payload() would
        // take the length from the empty response body and announce 0.
        if (head) {
            response_.content_length(reply.body.size());
        } else {
            response_.body() = std::move(reply.body);
            response_.prepare_payload();
        }
        http::async_write(stream_, response_,
                          [self = this->shared_from_this()](beast::error_code writeError, size_t) {
                              if (writeError) return;
                              if (self->response_.keep_alive()) {
                                  self->Read();
                              } else {
                                  // Ends the sending side, so the client reads the whole reply and
                                  // then the end of the stream. No new read is queued, which lets
                                  // the session go.
                                  beast::error_code ignored;
                                  beast::get_lowest_layer(self->stream_)
                                      .socket()
                                      .shutdown(tcp::socket::shutdown_send, ignored);
                              }
                          });
    }

    LocalHttpServer::Impl* server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

}  // namespace

// Defined after Session, which it creates and which in turn calls Handle(). Each accepted
// connection queues the next accept, so one is pending at a time; an error ends the chain.
void LocalHttpServer::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;  // stopped
        if (tls) {
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), ssl))
                ->Start();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(this, beast::tcp_stream(std::move(socket)))->Start();
        }
        Accept();
    });
}

// The thread starts last, so whatever throws before it, such as a taken port or an unreadable
// certificate, leaves no thread to join.
LocalHttpServer::LocalHttpServer(Handler handler, const ServerCert* tls, unsigned short port)
    : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    if (tls != nullptr) {
        impl_->tls = true;
        impl_->ssl.use_certificate_chain(asio::buffer(tls->certPem));
        impl_->ssl.use_private_key(asio::buffer(tls->keyPem), asio::ssl::context::pem);
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    // Lets a fixed port be bound again while old connections to it are still in TIME_WAIT.
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // For port 0 the system has chosen the number at bind, so it is read back from the socket.
    impl_->port = impl_->acceptor.local_endpoint().port();
    // Must come before run(), which returns at once when no work is queued.
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// stop() makes run() return without waiting for open connections. The join comes before impl_ is
// destroyed, since sessions hold a plain pointer to it; callbacks still pending are destroyed with
// io and release their sessions.
LocalHttpServer::~LocalHttpServer() {
    impl_->io.stop();
    impl_->thread.join();
}

unsigned short LocalHttpServer::Port() const {
    return impl_->port;
}

std::string LocalHttpServer::Url(std::string_view target) const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) +
           std::string(target);
}

std::vector<HttpExchange> LocalHttpServer::Exchanges() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->exchanges;
}

// Entries are never removed, so count is a total since the start: with 3 recorded, waiting for 2
// returns true at once.
bool LocalHttpServer::WaitForExchanges(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->exchanged.wait_for(lock, timeout, [&] { return impl_->exchanges.size() >= count; });
}

unsigned short ClosedLoopbackPort() {
    // Bound without SO_REUSEADDR and never listening, for the rest of the process: a port let go could be
    // taken meanwhile by a server of a test running beside this one (or be the source port of this very
    // connect), and the connect would not be refused.
    static std::mutex mutex;
    static asio::io_context io;  // before the sockets: it must outlive them
    // Growing the vector moves the sockets, which keeps their descriptors open and their ports
    // bound.
    static std::vector<tcp::socket> held;
    std::lock_guard lock(mutex);
    tcp::socket& socket = held.emplace_back(io);
    socket.open(tcp::v4());
    socket.bind({asio::ip::make_address("127.0.0.1"), 0});
    return socket.local_endpoint().port();
}

}  // namespace testsupport
