/*
 * Runs a small TLS server as a chain of asynchronous steps on one io_context thread: accept,
 * handshake, read, answer, shut down. Each accepted socket becomes a Connection that lives as long
 * as a handler is waiting on it. Callers script replies and read back requests from their own
 * threads through two tables under one mutex, while the sockets belong to the io thread once Start
 * has launched it. Stop, which the destructor also calls, ends the loop and joins the thread.
 */
#include "tools/netpeers/HttpsPeer.h"

#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace netpeers {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpsPeer::Impl {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::string error;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;  // guarded by mutex
    std::vector<SeenRequest> seen;         // guarded by mutex

    // Serves one client and one request. The handler of each pending step holds a shared_ptr to
    // the connection, so when a step fails and queues no further one, the last reference goes and
    // the socket closes with the object.
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(Impl& peer, tcp::socket socket)
            : peer(peer), stream(std::move(socket), peer.tls), timer(peer.io) {}
        Impl& peer;
        beast::ssl_stream<beast::tcp_stream> stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        asio::steady_timer timer;

        void Begin() {
            stream.async_handshake(asio::ssl::stream_base::server,
                                   [self = shared_from_this()](beast::error_code ec) {
                                       if (!ec) self->Read();
                                   });
        }
        void Read() {
            http::async_read(stream, buffer, request,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (!ec) self->Answer();
                             });
        }
        void Answer() {
            const std::string target(request.target());
            // "/d?name=a" is looked up as "/d" but recorded whole; without a '?', find gives npos
            // and substr keeps the full target.
            const std::string path = target.substr(0, target.find('?'));
            Reply reply{404, "not found", std::chrono::milliseconds(0), false};
            {
                // The reply is copied out and the lock released before the wait, so a later
                // SetReply does not alter an answer already under way. The request is recorded
                // first, so Requests() shows it even while its reply is delayed or dropped.
                std::lock_guard lock(peer.mutex);
                peer.seen.push_back({target, std::string(request[http::field::host])});
                const auto it = peer.replies.find(path);
                if (it != peer.replies.end()) reply = it->second;
            }
            // Waiting on a timer instead of sleeping leaves the one thread free for other
            // connections.
            timer.expires_after(reply.delay);
            timer.async_wait([self = shared_from_this(), reply](beast::error_code ec) {
                if (ec) return;
                if (reply.drop) {
                    beast::get_lowest_layer(self->stream).close();
                    return;
                }
                self->response.result(static_cast<unsigned>(reply.status));
                self->response.version(11);
                self->response.set(http::field::content_type, "application/json");
                self->response.keep_alive(false);
                self->response.body() = reply.body;
                // Derives Content-Length from the body, so it has to follow the body assignment.
                self->response.prepare_payload();
                // The response is a member because async_write reads from it until the handler
                // runs.
                http::async_write(self->stream, self->response, [self](beast::error_code, std::size_t) {
                    beast::error_code ignored;
                    beast::get_lowest_layer(self->stream)
                        .socket()
                        .shutdown(tcp::socket::shutdown_both, ignored);
                });
            });
        }
    };

    void Accept() {
        // The io_context is a member: its handlers never outlive this record.
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;  // closed: the peer stops
            std::make_shared<Connection>(*this, std::move(socket))->Begin();
            Accept();
        });
    }
};

HttpsPeer::HttpsPeer(std::string certPem, std::string keyPem) : impl_(std::make_shared<Impl>()) {
    // Unusable PEM text does not throw out of the constructor: the message is kept, and Start then
    // returns false.
    try {
        impl_->tls.use_certificate_chain(asio::buffer(certPem));
        impl_->tls.use_private_key(asio::buffer(keyPem), asio::ssl::context::pem);
    } catch (const std::exception& e) {
        impl_->error = std::string("cannot use the certificate: ") + e.what();
    }
}

HttpsPeer::~HttpsPeer() {
    Stop();
}

bool HttpsPeer::Start() {
    Impl& p = *impl_;
    if (!p.error.empty()) return false;
    beast::error_code ec;
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    p.acceptor.open(loopback.protocol(), ec);
    if (!ec) p.acceptor.bind(loopback, ec);
    if (!ec) p.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        p.error = "cannot listen on 127.0.0.1: " + ec.message();
        return false;
    }
    p.port = p.acceptor.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when the context has no work.
    p.Accept();
    p.thread = std::thread([impl = impl_] { impl->io.run(); });
    return true;
}

const std::string& HttpsPeer::Error() const {
    return impl_->error;
}

std::uint16_t HttpsPeer::Port() const {
    return impl_->port;
}

void HttpsPeer::SetReply(const std::string& path, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->replies[path] = std::move(reply);
}

std::vector<SeenRequest> HttpsPeer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

void HttpsPeer::Stop() {
    Impl& p = *impl_;
    if (!p.thread.joinable()) return;
    // Posted so that the acceptor is closed on the thread that uses it. stop() then makes run()
    // return without waiting for delayed replies, which stay unsent.
    asio::post(p.io, [&p] {
        beast::error_code ignored;
        p.acceptor.close(ignored);
        p.io.stop();
    });
    p.thread.join();
}

}  // namespace netpeers
