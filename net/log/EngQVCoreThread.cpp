#include "net/log/EngQVCoreThread.h"

#include <pthread.h>

#include <cassert>
#include <exception>

#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"

namespace QV::Log {

namespace {

// Records queued right after a wake-up join the same pass.
constexpr std::chrono::milliseconds kGatherDelay{2};

}  // namespace

EngQVCoreThread& EngQVCoreThread::Instance() {
    static EngQVCoreThread* const instance = new EngQVCoreThread();
    return *instance;
}

EngQVCoreThread::EngQVCoreThread(std::chrono::milliseconds idleWait) : idleWait_(idleWait) {
    coreThread_ = std::thread([this] { Run(); });
    coreThreadId_ = coreThread_.get_id();
    pthread_setname_np(coreThread_.native_handle(), kThreadName);
}

EngQVCoreThread::~EngQVCoreThread() {
    Shutdown();
}

void EngQVCoreThread::RegisterService(std::string_view name, IThreadService* service) {
    if (service == nullptr) return;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        for (const auto& entry : services_) {
            if (entry.first == name) return;
        }
        services_.emplace_back(std::string(name), service);
        eventSignal_ = true;
    }
    signal_.notify_one();
}

void EngQVCoreThread::UnregisterService(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(services_, [&](const auto& entry) { return entry.first == name; });
    }
    if (std::this_thread::get_id() == coreThreadId_) return;  // inside a pass: it finishes first
    // A pass that copied the service before the removal may still be running it.
    std::lock_guard pass(passMutex_);
}

void EngQVCoreThread::Wake() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        eventSignal_ = true;
    }
    signal_.notify_one();
}

void EngQVCoreThread::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        shutDown_ = true;
        quitFlag_ = true;
    }
    signal_.notify_all();
    assert(std::this_thread::get_id() != coreThreadId_);
    if (coreThread_.joinable() && std::this_thread::get_id() != coreThreadId_) coreThread_.join();
    {
        std::lock_guard lock(mutex_);
        services_.clear();
    }
    engine::Log::Info("EngQVCoreThreadexit");
}

void EngQVCoreThread::Run() {
    std::unique_lock lock(mutex_);
    while (!quitFlag_) {
        signal_.wait_for(lock, idleWait_, [this] { return eventSignal_ || quitFlag_; });
        if (quitFlag_) break;
        signal_.wait_for(lock, kGatherDelay, [this] { return quitFlag_; });
        if (quitFlag_) break;
        // Reset before the services run, so a record queued during the pass wakes the next one.
        eventSignal_ = false;
        // Taken before mutex_ is let go: an UnregisterService that removes a service after this copy then
        // waits for the pass to end before its owner may destroy it.
        std::unique_lock pass(passMutex_);
        const auto services = services_;
        lock.unlock();

        bool morePending = false;
        for (const auto& [name, service] : services) {
            // A failing service must not end the thread: the log client's store work would stop for good.
            try {
                if (service->UpdateService()) morePending = true;
            } catch (const std::exception& e) {
                engine::Log::Error(QVFramework::QVUtility::Format(
                    "[EngQVCoreThread] {0} UpdateService ex:{1}", name, e.what()));
            } catch (...) {
                engine::Log::Error(QVFramework::QVUtility::Format(
                    "[EngQVCoreThread] {0} UpdateService ex:{1}", name, "unknown exception"));
            }
        }
        pass.unlock();

        lock.lock();
        if (morePending) eventSignal_ = true;
    }
    lock.unlock();
    engine::Log::Warning("EngQVCoreThread thread quit !!!");
}

}  // namespace QV::Log
