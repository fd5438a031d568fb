/*
 * Gives callers one shared thread that runs an Asio context: the static pointer is weak, so it
 * finds a running thread without keeping it alive, and the work guard stops the loop from ending
 * while idle.
 */
#include "net/session/detail/NetIoThread.h"

#include <exception>
#include <mutex>

#include <pthread.h>

#include "frame/log/QVLog.h"

namespace QV::WNet::detail {

std::shared_ptr<NetIoThread> NetIoThread::Acquire() {
    static std::mutex mutex;
    static std::weak_ptr<NetIoThread> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<NetIoThread> thread = current.lock();
    if (!thread) {
        thread = std::make_shared<NetIoThread>();
        current = thread;
    }
    return thread;
}

NetIoThread::NetIoThread() : work_(boost::asio::make_work_guard(context_)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "WNetSocketIO");
        for (;;) {
            try {
                // Returns once the guard is released and no work is left; after an exception it
                // may be called again without restart().
                context_.run();
                return;
            } catch (const std::exception& e) {
                // A completion must not end the thread: later sockets still need it.
                QV::QVLog::Error(std::string("Socket completion threw: ") + e.what());
            }
        }
    });
}

NetIoThread::~NetIoThread() {
    work_.reset();
    thread_.join();
}

}  // namespace QV::WNet::detail
