/*
 * Serves HTTPS on a loopback address, judges each log upload it receives and keeps it for the
 * owner to inspect. One thread accepts connections and each connection gets a thread of its own,
 * which reads requests, lets Answer record them and choose a reply, and writes that reply back.
 * One mutex guards the records, scripts and routes, and one condition variable announces both new
 * requests and the stop. A watchdog thread calls Stop when the allowed lifetime runs out, so Stop
 * may come from there, from the owner or from the destructor.
 */
#include "tools/logservice/LogServicePeer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

#include <rapidjson/document.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tools/logservice/LogServiceForm.h"

namespace logservice {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    // The size comparison comes first because std::equal reads as many characters of b as a has.
    // The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsLoopback(const asio::ip::address& address) {
    return address.is_loopback();
}

// Gives "" both for a missing member and for one that is not a string, so a number such as
// {"create_ts": 5} reads as empty. The object must be a JSON object.
std::string Member(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

// When a header is repeated the last one wins; HeaderCount tells whether it was.
std::optional<std::string> Request::Header(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) found = value;
    }
    return found;
}

size_t Request::HeaderCount(const std::string& name) const {
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                             [&](const auto& h) { return EqualsNoCase(h.first, name); }));
}

// The state shared by the accept, connection and watchdog threads. It refers to the owner's
// options instead of copying them, so those must outlive it and stay unchanged while threads run.
struct LogServicePeer::Impl {
    const Options& options;
    asio::io_context io;  // owns no work: sockets are used synchronously, one thread each
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;                            // guarded by mutex
    std::deque<Reply> scripted;                       // guarded by mutex
    std::map<std::string, Reply> routes;              // guarded by mutex
    std::vector<Request> requests;                    // guarded by mutex
    std::vector<Upload> uploads;                      // guarded by mutex
    size_t answeredUploads = 0;                       // guarded by mutex
    std::list<std::shared_ptr<tcp::socket>> sockets;  // guarded by mutex: shut down at Stop
    std::vector<std::thread> connections;             // guarded by mutex

    std::mutex stopMutex;  // one Stop at a time: the watchdog's and the owner's may meet
    bool stopped = false;  // guarded by stopMutex
    std::thread acceptThread;
    std::thread watchdog;

    explicit Impl(const Options& o) : options(o) {}

    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Blocks in accept until a client connects or Stop shuts the listening socket down.
    void AcceptLoop() {
        for (;;) {
            auto socket = std::make_shared<tcp::socket>(io);
            beast::error_code ec;
            acceptor.accept(*socket, ec);
            std::lock_guard lock(mutex);
            // Tested under the same mutex that Stop holds while it sets the flag and takes the
            // thread list. A connection is therefore either in the list Stop joins or never
            // started.
            if (stopping) return;
            if (ec) continue;
            socket->set_option(tcp::no_delay(true),
                               ec);  // replies go out in two writes: no delayed-ACK stall
            // The list keeps the socket alive after Serve returns, so its handle is still valid
            // when Stop shuts it down.
            sockets.push_back(socket);
            connections.emplace_back([this, socket] { Serve(socket); });
        }
    }

    // Handles one connection from handshake to close, with as many requests as the client sends
    // over it. Failures simply end the connection, since a client that goes away is an ordinary
    // event here.
    void Serve(const std::shared_ptr<tcp::socket>& socket) {
        // The TLS stream only refers to the socket, so shutting the socket down from Stop also
        // ends a handshake, read or write that is blocked in this stream.
        asio::ssl::stream<tcp::socket&> stream(*socket, tls);
        beast::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) return;
        // Lives outside the loop because a read may take in bytes of the next request, which the
        // next pass must find.
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> message;
            http::read(stream, buffer, message, ec);
            if (ec) return;
            Request request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message)
                request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            request.body = message.body();

            const Reply reply = Answer(request);
            if (reply.delayMs > 0) {
                std::unique_lock lock(mutex);
                // Waiting on the condition variable instead of sleeping lets Stop cut the delay
                // short. The mutex is released meanwhile, so other connections go on, and the
                // predicate ignores wake-ups caused by new requests.
                changed.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping; });
                if (stopping) return;
            }
            if (reply.noResponse) {
                // Held open until the peer stops; a client that gives up closes its side and the read ends.
                char byte = 0;
                beast::error_code ignored;
                socket->read_some(asio::buffer(&byte, 1), ignored);
                return;
            }
            http::response<http::string_body> response;
            response.version(11);
            response.result(static_cast<unsigned>(reply.status));
            // Without a reason of its own, the response carries the standard phrase for its
            // status.
            if (!reply.reason.empty()) response.reason(reply.reason);
            response.set(http::field::content_type, "application/json");
            response.body() = reply.body;
            response.keep_alive(message.keep_alive());
            // Sets Content-Length from the body, so it has to follow the body assignment; a client
            // on a kept-alive connection needs it to find the end of the reply.
            response.prepare_payload();
            http::write(stream, response, ec);
            if (ec || !message.keep_alive()) break;
        }
        beast::error_code ignored;
        stream.shutdown(ignored);
    }

    // Records the request and chooses its reply.
    Reply Answer(const Request& request) {
        // The target is compared whole: the upload path with a query string, or with another
        // method, is not an upload and goes on to the routes.
        const bool isUpload = request.target == options.uploadPath && request.method == "POST";
        std::optional<Upload> upload;
        // Done before locking, since it reads only the request and the options; parsing and
        // hashing then hold up no other connection.
        if (isUpload) upload = Check(request);

        std::unique_lock lock(mutex);
        requests.push_back(request);
        Reply reply;
        size_t uploadNumber = 0;
        if (isUpload) {
            // A scripted reply is used up by one upload, whatever the checks found. The findings
            // are still recorded, so a scripted success can sit beside signatureOk = false.
            if (!scripted.empty()) {
                reply = scripted.front();
                scripted.pop_front();
            } else if (!upload->formOk) {
                // The form is judged first: an upload with both a bad form and a bad signature
                // gets 102, not 103.
                reply.body = R"({"error_code":102,"error_msg":"InvalidParameters"})";
            } else if (!upload->dateOk || !upload->signatureOk) {
                reply.body = R"({"error_code":103,"error_msg":"AccessDenied"})";
            } else {
                reply.body = R"({"error_code":0,"error_msg":"ok"})";
            }
            // Status 0 with an empty body marks an upload that was left without a response.
            upload->replyStatus = reply.noResponse ? 0 : reply.status;
            upload->replyBody = reply.noResponse ? std::string() : reply.body;
            uploads.push_back(*upload);
            uploadNumber = uploads.size();
            ++answeredUploads;
        } else if (request.method == "GET" && request.target == "/log_config/switch_dev.json") {
            reply.body = options.filterDev;
        } else if (request.method == "GET" && request.target == "/log_config/switch_prd.json") {
            // Routes come after the upload path and the two filter files, so SetRoute cannot
            // replace the reply to an upload POST or to those GETs. A route answers every method.
            reply.body = options.filterPrd;
        } else if (const auto it = routes.find(request.target); it != routes.end()) {
            reply = it->second;
        } else {
            reply.status = 404;
            reply.body = R"({"error":"not found"})";
        }
        // Waiters learn of the request once its reply is chosen, before any delay and before the
        // reply is written.
        changed.notify_all();
        lock.unlock();
        // Called without the mutex, so the callback may use Uploads or Requests, which lock it. It
        // runs on the connection's thread and must not call Stop, which joins that thread. Uploads
        // on different connections can bring callbacks at the same time and out of number order.
        if (upload && options.onUpload) options.onUpload(uploadNumber, *upload);
        return reply;
    }

    // Fills in the findings without rejecting anything itself; Answer turns them into a reply. The
    // date and signature are judged independently of the form, so one upload can show several
    // faults.
    Upload Check(const Request& request) const {
        Upload upload;
        upload.date = request.Header("X-Wlog-Date").value_or("");
        const std::string authorization = request.Header("Authorization").value_or("");
        upload.dateOk = IsDateText(upload.date);
        // A negative limit switches the clock comparison off. With a limit of 300, a date 200
        // seconds behind or ahead passes and one 301 seconds away does not.
        if (upload.dateOk && options.maxDateSkewSeconds >= 0) {
            const long long now = static_cast<long long>(std::time(nullptr));
            const long long date = std::stoll(upload.date);
            upload.dateOk = std::llabs(now - date) <= options.maxDateSkewSeconds;
        }
        // An empty signing text never matches, so a peer set up without one refuses all uploads
        // that are not scripted. The signature covers the date exactly as it was sent.
        upload.signatureOk = !options.signingText.empty() && !upload.date.empty() &&
                             authorization == Signature(options.signingText, upload.date);
        const std::string contentType = request.Header("Content-Type").value_or("");
        // Compares only the beginning, so a parameter such as "; charset=UTF-8" after the type is
        // allowed.
        const bool isForm = contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
        const auto data = isForm ? FormField(request.body, "data") : std::nullopt;
        if (!data) return upload;
        // Stored before parsing, so the decoded text can be inspected even when it turns out not
        // to be JSON.
        upload.data = *data;
        rapidjson::Document document;
        document.Parse(upload.data.data(), upload.data.size());
        if (document.HasParseError() || !document.IsObject()) return upload;
        upload.formOk = true;
        upload.eventCode = Member(document, "event_code");
        upload.eventName = Member(document, "event_name");
        upload.eventType = Member(document, "event_type");
        upload.gameCd = Member(document, "game_cd");
        upload.createTs = Member(document, "create_ts");
        upload.eventValue = Member(document, "event_value");
        return upload;
    }
};

// Everything that can throw comes before the threads start, so a failed construction leaves none
// running. Impl is built from options_, not from the parameter, which has been moved from.
LogServicePeer::LogServicePeer(Options options) : options_(std::move(options)) {
    impl_ = std::make_unique<Impl>(options_);
    // A caller can pass in an authority its clients already trust; otherwise the peer makes one
    // for itself.
    authority_ = options_.authority ? *options_.authority : testsupport::MakeAuthority();
    const testsupport::ServerCert cert =
        testsupport::IssueServerCert(authority_, options_.dnsNames, options_.ipLiterals);
    Impl& impl = *impl_;
    // Leaves TLS 1.2 and newer.
    impl.tls.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                         asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    impl.tls.use_certificate_chain(asio::buffer(cert.certPem));
    impl.tls.use_private_key(asio::buffer(cert.keyPem), asio::ssl::context::pem);

    beast::error_code ec;
    const auto address = asio::ip::make_address(options_.listenAddress, ec);
    // Checked before a socket is opened, so a non-loopback address is never bound.
    if (ec || !IsLoopback(address))
        throw std::runtime_error("logservice: listens on loopback only, not " + options_.listenAddress);
    const tcp::endpoint endpoint(address, options_.port);
    impl.acceptor.open(endpoint.protocol());
    impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl.acceptor.bind(endpoint, ec);
    if (ec)
        throw std::runtime_error("logservice: cannot bind " + options_.listenAddress + ": " + ec.message());
    impl.acceptor.listen();
    // With port 0 the system chooses the port, so the real number has to be read back from the
    // bound socket.
    port_ = impl.acceptor.local_endpoint().port();
    impl.acceptThread = std::thread([&impl] { impl.AcceptLoop(); });
    // Wakes at the end of maxLifetime or as soon as somebody else stops the peer. Its inner block
    // releases the mutex before Stop, which locks that same mutex.
    impl.watchdog = std::thread([this] {
        {
            std::unique_lock lock(impl_->mutex);
            impl_->changed.wait_for(lock, options_.maxLifetime, [this] { return impl_->stopping; });
        }
        Stop();
    });
}

LogServicePeer::~LogServicePeer() {
    Stop();
    // Joined here and not in Stop, because Stop may itself be running on the watchdog thread,
    // which cannot join itself.
    if (impl_->watchdog.joinable()) impl_->watchdog.join();
}

// Prefers the first DNS name, then the first IP literal, so that the host matches the certificate;
// the listen address is the last resort.
std::string LogServicePeer::BaseUrl() const {
    std::string host = !options_.dnsNames.empty()     ? options_.dnsNames.front()
                       : !options_.ipLiterals.empty() ? options_.ipLiterals.front()
                                                      : options_.listenAddress;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "https://" + host + ":" + std::to_string(port_);
}

void LogServicePeer::ScriptUploads(std::vector<Reply> replies) {
    std::lock_guard lock(impl_->mutex);
    // Replaces whatever is left of an earlier script. Once the replies are used up, uploads are
    // answered by their checks again.
    impl_->scripted.assign(replies.begin(), replies.end());
}

void LogServicePeer::SetRoute(const std::string& target, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[target] = std::move(reply);
}

std::vector<Request> LogServicePeer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<Upload> LogServicePeer::Uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads;
}

// True as soon as n uploads have been recorded in total, counted from the start and not from this
// call; false when the timeout passes first.
bool LogServicePeer::WaitForUploads(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->answeredUploads >= n; });
}

// Counts requests of every kind, uploads and unknown targets included.
bool LogServicePeer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

// Ends all connections and returns once their threads have finished. A second caller waits on
// stopMutex for the first to finish and then finds nothing to do.
void LogServicePeer::Stop() {
    Impl& impl = *impl_;
    std::lock_guard stopLock(impl.stopMutex);
    if (impl.stopped) return;
    impl.stopped = true;
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
        // shutdown(2) wakes the blocked accept and reads without touching Asio's state from this thread.
        ::shutdown(impl.acceptor.native_handle(), SHUT_RDWR);
        for (const auto& socket : impl.sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
        // Taken out under the mutex but joined after it is released, because a connection thread
        // may need the mutex in Answer before it can end.
        connections.swap(impl.connections);
    }
    // Releases connections in a scripted delay, the watchdog and anyone in WaitUntilStopped.
    impl.changed.notify_all();
    // The accept thread must be gone before the acceptor is closed, as it uses that object without
    // a lock.
    if (impl.acceptThread.joinable()) impl.acceptThread.join();
    beast::error_code ignored;
    impl.acceptor.close(ignored);  // the port is free for a successor once Stop returns
    for (std::thread& t : connections) t.join();
    std::lock_guard lock(impl.mutex);
    impl.sockets.clear();
}

// True from the moment Stop begins, so connection threads may still be finishing; only the return
// of Stop itself means they are done.
bool LogServicePeer::Stopped() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopping;
}

void LogServicePeer::WaitUntilStopped() const {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [&] { return impl_->stopping; });
}

}  // namespace logservice
