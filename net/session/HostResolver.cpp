#include "net/session/HostResolver.h"

#include <pthread.h>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/core/Log.h"

namespace QV::WNet::TCPService {

namespace {

namespace asio = boost::asio;
using Resolver = asio::ip::tcp::resolver;

HostLookupResult ToResult(const boost::system::error_code& error, const Resolver::results_type& entries) {
    HostLookupResult result;
    if (error) {
        result.failure = HostLookupResult::Failure::SocketError;
        result.errorText = error.message();
        return result;
    }
    try {
        for (const auto& entry : entries) {
            // A scoped IPv6 address ("fe80::1%eth0") is no end point the channel can use.
            if (std::optional<IPAddress> address = IPAddress::Parse(entry.endpoint().address().to_string())) {
                result.addresses.push_back(std::move(*address));
            }
        }
    } catch (const std::exception& e) {
        result.addresses.clear();
        result.failure = HostLookupResult::Failure::Other;
        result.errorText = e.what();
    }
    return result;
}

// Asio runs getaddrinfo on a private thread and hands the answer to this resolver's own I/O thread, which
// calls the completion.
class AsioHostResolver final : public IHostResolver {
  public:
    AsioHostResolver() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {
        pthread_setname_np(thread_.native_handle(), "WNetResolver");
    }

    // Lookups still pending are dropped without their completion; the system call of one under way is
    // waited for by Asio.
    ~AsioHostResolver() override {
        work_.reset();
        io_.stop();
        thread_.join();
    }

    void ResolveAsync(const std::string& hostName, Completion completion) override {
        auto resolver = std::make_shared<Resolver>(io_);
        // No address-configuration filter: a loopback-only host still resolves "localhost".
        resolver->async_resolve(
            hostName, "", Resolver::flags(),
            [resolver, completion = std::move(completion)](const boost::system::error_code& error,
                                                           const Resolver::results_type& entries) {
                try {
                    completion(ToResult(error, entries));
                } catch (const std::exception& e) {
                    // Nothing may leave the resolver's thread.
                    engine::Log::Exception(std::string("[HostResolver] ") + e.what());
                } catch (...) {
                    engine::Log::Exception("[HostResolver] unknown exception");
                }
            });
    }

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;  // declared last: it runs io_, which must exist first
};

}  // namespace

std::shared_ptr<IHostResolver> SystemHostResolver() {
    // Made on first use and kept until the process ends; connections hold it too, so one that outlives
    // static destruction still finds it.
    static const std::shared_ptr<IHostResolver> resolver = std::make_shared<AsioHostResolver>();
    return resolver;
}

}  // namespace QV::WNet::TCPService
