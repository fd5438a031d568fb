#pragma once
// The session library's I/O thread: one Asio context and one thread that run every socket and resolver
// completion, shared by all connections and channels alive at a time.

#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace QV::WNet::detail {

// Holders keep the thread running; the last one to let go stops and joins it. Shutdown order: the guard
// is released, so run() returns once the completions still pending (of closed sockets, cancelled
// lookups) have run; then the thread is joined and the context destroyed. Only channels and connections
// hold it, never a completion, so the thread never joins itself. Every socket and resolver on the context
// must be closed before their holder lets go of the thread.
class NetIoThread {
  public:
    // The running thread, or a new one when none is held.
    static std::shared_ptr<NetIoThread> Acquire();

    NetIoThread();
    ~NetIoThread();
    NetIoThread(const NetIoThread&) = delete;
    NetIoThread& operator=(const NetIoThread&) = delete;

    boost::asio::io_context& Context() { return context_; }

  private:
    boost::asio::io_context context_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

}  // namespace QV::WNet::detail
