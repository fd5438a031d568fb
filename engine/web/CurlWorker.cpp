#include "engine/web/CurlWorker.h"

#include <cassert>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pthread.h>

#include "engine/core/Log.h"
#include "engine/web/ConnectHooks.h"
#include "engine/web/Curl.h"

namespace engine {

namespace {

// Idle, the thread waits for a command's wake-up or one of curl's own timers, whichever comes first; with
// transfers running, at most this long, so that their own limits (CurlTransfer::Overdue) are looked at.
constexpr int kIdleWaitMs = INT_MAX;
constexpr int kRunningWaitMs = 1000;

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

void LogEscaped(const char* what) {
    Log::Exception(std::string("Exception in a curl transfer: ") + what);
}

// Runs a call into a transfer or the queue on the worker thread, where nothing may escape.
// An escaped call gives the result's empty value (false, no completion).
template <typename Call>
auto Guarded(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& e) {
        LogEscaped(e.what());
    } catch (...) {
        LogEscaped("unknown exception");
    }
    if constexpr (!std::is_void_v<decltype(call())>) return {};
}

}  // namespace

struct CurlWorker::Loop {
    struct Command {
        enum class Kind { Add, Cancel, Resume };
        Kind kind = Kind::Add;
        TransferId id = 0;
        std::unique_ptr<CurlTransfer> transfer;  // with Add
    };
    struct Active {
        TransferId id = 0;
        std::unique_ptr<CurlTransfer> transfer;
        std::unique_ptr<CURL, EasyCleanup> easy;  // declared last: cleaned up before the transfer goes
    };

    Loop(std::string name, Queue handOver) : threadName(std::move(name)), queue(std::move(handOver)) {}

    const std::string threadName;
    const Queue queue;
    CURLM* multi = nullptr;  // set before the thread starts, cleaned up after it is joined

    std::mutex mutex;
    std::vector<Command> commands;  // guarded by mutex
    TransferId nextId = 1;          // guarded by mutex
    bool stopping = false;          // guarded by mutex

    // Worker thread only, once started (and the destructor after the join).
    std::unordered_map<TransferId, std::unique_ptr<Active>> running;

    std::thread thread;

    void Post(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    void Run() {
        pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
        for (;;) {
            std::vector<Command> batch;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                batch.swap(commands);
            }
            // In the order they came: a cancel finds the transfer its Add queued before it.
            for (Command& command : batch) {
                switch (command.kind) {
                    case Command::Kind::Add:
                        Begin(command.id, std::move(command.transfer));
                        break;
                    case Command::Kind::Cancel:
                        if (const auto it = Drop(command.id); it != running.end()) running.erase(it);
                        break;
                    case Command::Kind::Resume:
                        // May run the write callback at once with what curl held back.
                        if (const auto it = running.find(command.id); it != running.end())
                            curl_easy_pause(it->second->easy.get(), CURLPAUSE_CONT);
                        break;
                }
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            Collect();
            EndOverdue();
            curl_multi_poll(multi, nullptr, 0, running.empty() ? kIdleWaitMs : kRunningWaitMs, nullptr);
        }
    }

    void HandOver(std::function<void()> completion) {
        Guarded([&] { queue(std::move(completion)); });
    }

    void Begin(TransferId id, std::unique_ptr<CurlTransfer> transfer) {
        auto entry = std::make_unique<Active>();
        entry->id = id;
        entry->transfer = std::move(transfer);
        entry->easy.reset(curl_easy_init());
        CURL* easy = entry->easy.get();
        CurlTransfer& t = *entry->transfer;
        if (easy == nullptr || !Guarded([&] { return t.Configure(easy); }) ||
            curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(entry.get())) != CURLE_OK ||
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnConnectionReady) != CURLE_OK ||
            curl_easy_setopt(easy, CURLOPT_PREREQDATA, static_cast<void*>(easy)) != CURLE_OK) {
            std::function<void()> completion =
                Guarded([&] { return t.Refuse(CurlTransfer::Refusal::SetUp); });
            entry.reset();
            HandOver(std::move(completion));
            return;
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            std::function<void()> completion =
                Guarded([&] { return t.Refuse(CurlTransfer::Refusal::Start); });
            entry.reset();
            HandOver(std::move(completion));
            return;
        }
        running.emplace(id, std::move(entry));
    }

    // Curl's call once the transfer has its connection (new or reused), before the request goes out.
    static int OnConnectionReady(void* user, char* remoteIp, char*, int remotePort, int) {
        CURL* easy = static_cast<CURL*>(user);
        long made = 0;  // connections this transfer had to make: 0 when it reuses one
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &made) == CURLE_OK && made > 0 &&
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
            Guarded([&] { ConnectHooks::Connected(url, remoteIp != nullptr ? remoteIp : "", remotePort); });
        }
        return CURL_PREREQFUNC_OK;
    }

    // Takes the transfer out of the multi handle; end() when it is not running.
    std::unordered_map<TransferId, std::unique_ptr<Active>>::iterator Drop(TransferId id) {
        const auto it = running.find(id);
        if (it != running.end()) curl_multi_remove_handle(multi, it->second->easy.get());
        return it;
    }

    void EndOverdue() {
        if (running.empty()) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<TransferId> overdue;
        for (auto& [id, entry] : running) {
            CurlTransfer& t = *entry->transfer;
            if (Guarded([&] { return t.Overdue(now); })) overdue.push_back(id);
        }
        for (const TransferId id : overdue) End(Drop(id), CURLE_OPERATION_TIMEDOUT);
    }

    // Finishes a transfer already taken out of the multi handle and hands its completion over.
    void End(std::unordered_map<TransferId, std::unique_ptr<Active>>::iterator it, CURLcode result) {
        std::unique_ptr<Active> entry = std::move(it->second);
        running.erase(it);
        CurlTransfer& t = *entry->transfer;
        CURL* easy = entry->easy.get();
        std::function<void()> completion = Guarded([&] { return t.Finish(easy, result); });
        entry.reset();
        HandOver(std::move(completion));
    }

    void Collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            void* user = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
            const TransferId id = static_cast<Active*>(user)->id;
            const auto it = Drop(id);  // message is not read after this
            assert(it != running.end());
            End(it, result);
        }
    }
};

CurlWorker::CurlWorker(std::string threadName, Queue queue)
    : loop_(std::make_unique<Loop>(std::move(threadName), std::move(queue))) {
    InitCurlOnce();
    loop_->multi = curl_multi_init();
    if (loop_->multi == nullptr) return;
    loop_->thread = std::thread([loop = loop_.get()] { loop->Run(); });
}

CurlWorker::~CurlWorker() {
    Loop& loop = *loop_;
    if (loop.thread.joinable()) {
        {
            std::lock_guard lock(loop.mutex);
            loop.stopping = true;
        }
        curl_multi_wakeup(loop.multi);
        loop.thread.join();
    }
    // The thread is gone: its transfers are the destructor's now, dropped unfinished.
    for (auto& [id, entry] : loop.running) curl_multi_remove_handle(loop.multi, entry->easy.get());
    loop.running.clear();
    loop.commands.clear();
    if (loop.multi != nullptr) curl_multi_cleanup(loop.multi);
}

bool CurlWorker::Running() const {
    return loop_->multi != nullptr;
}

CurlWorker::TransferId CurlWorker::Add(std::unique_ptr<CurlTransfer> transfer) {
    if (!Running() || !transfer) return 0;
    TransferId id = 0;
    {
        std::lock_guard lock(loop_->mutex);
        id = loop_->nextId++;
        loop_->commands.push_back(Loop::Command{Loop::Command::Kind::Add, id, std::move(transfer)});
    }
    curl_multi_wakeup(loop_->multi);
    return id;
}

void CurlWorker::Cancel(TransferId id) {
    if (!Running() || id == 0) return;
    loop_->Post(Loop::Command{Loop::Command::Kind::Cancel, id, nullptr});
}

void CurlWorker::Resume(TransferId id) {
    if (!Running() || id == 0) return;
    loop_->Post(Loop::Command{Loop::Command::Kind::Resume, id, nullptr});
}

}  // namespace engine
