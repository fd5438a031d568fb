/*
 * Runs one WebSocket to the lobby on a thread of its own. Public calls queue tasks, and Run
 * executes them and polls the socket, so socket_ and closing_ are touched on that thread alone.
 * Received text goes the other way, through module_ to OnMessage on the main thread, which finds
 * the waiting callback by its command. Update must be called regularly to drive module_.
 * Initialization must come first, since the other socket tasks do nothing without a socket.
 */
#include "platform/qqgames/QQGamesChannel.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include <rapidjson/document.h>

#include "engine/core/Log.h"
#include "net/websocket/WebSocketClient.h"
#include "platform/qqgames/LobbyCommands.h"

namespace QV::NativeCore {

namespace {

using Socket = WNet::WebSocketClient;

// How long the thread sleeps between polls when nothing is asked of it.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr auto kClosingBound = std::chrono::seconds(2);

}  // namespace

// The thread may enter Run before construction ends, so every member Run uses must be declared
// before thread_.
QQGamesChannel::QQGamesChannel() : thread_([this] { Run(); }) {}

// The join lasts until released sockets have closed or passed their deadline, which can take about
// two seconds.
QQGamesChannel::~QQGamesChannel() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::string QQGamesChannel::Url() const {
    std::lock_guard lock(mutex_);
    return url_;
}

// Also called on thread_ itself, when an error handler reconnects; that works because Run holds no
// lock while tasks and handlers run.
void QQGamesChannel::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void QQGamesChannel::Initialization(int32_t port, const std::string& openid) {
    std::string url = LobbyUrl(port, openid);
    {
        std::lock_guard lock(mutex_);
        port_ = port;
        openid_ = openid;
        url_ = url;
    }
    // fetch_add returns the old value, hence the + 1: from 4 this call becomes 5, and handlers
    // made for 4 then fail current() and leave the state alone.
    const uint64_t generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
    state_.store(WorkState::Connecting, std::memory_order_release);
    // A reconnect from onError arrives on thread_ and must not set the flag that SendMessage and
    // Release use on the caller's side.
    if (std::this_thread::get_id() != thread_.get_id()) hasSocket_ = true;
    // Queued even when already on thread_, so that a reconnect from onError does not destroy the
    // socket while its handler is still running.
    Post([this, url = std::move(url), generation] {
        if (socket_) {
            socket_->ClearHandlers();
            socket_.reset();
        }
        socket_ = std::make_unique<Socket>(url);
        auto current = [this, generation] {
            return generation_.load(std::memory_order_acquire) == generation;
        };
        Socket::Handlers handlers;
        handlers.onOpen = [this, current] {
            if (!current()) return;
            state_.store(WorkState::Connected, std::memory_order_release);
            // Only a successful open restores the full number of reconnect attempts.
            reconnectCount_.store(0, std::memory_order_release);
        };
        handlers.onClose = [this, current](int, const std::string&) {
            if (current()) state_.store(WorkState::Disconnect, std::memory_order_release);
        };
        handlers.onError = [this, current](const std::string& message) {
            if (!current()) return;
            ReConnect();
            engine::Log::Error(message);
        };
        // Handed over because OnMessage uses callbacks_, which SendMessage changes without a lock.
        handlers.onText = [this](std::string text) {
            module_.RunOnMainThread([this, text = std::move(text)] { OnMessage(text); });
        };
        socket_->SetHandlers(std::move(handlers));
        try {
            socket_->ConnectAsync();
        } catch (const std::exception& e) {
            engine::Log::Error(e.what());
        }
    });
}

void QQGamesChannel::Connect() {
    Post([this] {
        if (!socket_) return;
        try {
            socket_->ConnectAsync();
        } catch (const std::exception& e) {
            engine::Log::Error(e.what());
        }
    });
}

void QQGamesChannel::ReConnect() {
    if (State() == WorkState::Connected) return;
    int32_t count = reconnectCount_.load(std::memory_order_acquire);
    // Counts 0, 1 and 2 pass, so three attempts are allowed between successful opens. A failed
    // exchange reloads count, and the limit is tested again.
    do {
        if (count > 2) return;
    } while (!reconnectCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    int32_t port = 0;
    std::string openid;
    {
        // The lock must end before Initialization, which takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        port = port_;
        openid = openid_;
    }
    Initialization(port, openid);
}

// Keeps socket_ and its handlers, unlike Release, so onClose can still record the disconnect.
void QQGamesChannel::Close() {
    Post([this] {
        if (socket_) socket_->CloseAsync();
    });
}

// Text is sent only when connected. Otherwise it is dropped, not queued, and the callback gets ""
// at once; a disconnected channel also tries to reconnect. One callback can wait per command, and
// a second throws until the reply has removed the first. With an empty callbackCmd the callback is
// not kept.
void QQGamesChannel::SendMessage(const std::string& text, const std::string& callbackCmd, Callback callback) {
    const WorkState state = State();
    if (state == WorkState::Disconnect) {
        ReConnect();
        if (callback) callback("");
        return;
    }
    if (state == WorkState::Connecting) {
        if (callback) callback("");
        return;
    }
    if (hasSocket_)
        Post([this, text] {
            if (socket_) socket_->SendTextAsync(text);
        });
    if (callbackCmd.empty()) return;
    if (callbacks_.count(callbackCmd) != 0)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + callbackCmd);
    callbacks_.emplace(callbackCmd, std::move(callback));
}

void QQGamesChannel::Release() {
    hasSocket_ = false;
    // Raised before the task is queued, so handlers firing in the meantime already count as
    // outdated.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    Post([this] {
        if (!socket_) return;
        socket_->ClearHandlers();
        socket_->CloseAsync();
        // The move leaves socket_ null, and Run goes on polling the old socket so its close can
        // complete.
        closing_.push_back({std::move(socket_), std::chrono::steady_clock::now() + kClosingBound});
    });
}

void QQGamesChannel::Update() {
    module_.Update(0, 0);
}

void QQGamesChannel::OnMessage(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    // The order matters: HasMember may only be asked of an object.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("cmd") || !doc["cmd"].IsString()) {
        engine::Log::Warning("QQGamesChannel: a message without a command");
        return;
    }
    const auto found = callbacks_.find(doc["cmd"].GetString());
    if (found == callbacks_.end()) return;
    // Removed first: the callback may wait for the same reply again.
    Callback callback = std::move(found->second);
    callbacks_.erase(found);
    if (callback) callback(text);
}

void QQGamesChannel::Run() {
    bool stopping = false;
    while (true) {
        std::deque<Task> batch;
        {
            std::unique_lock lock(mutex_);
            // Wakes early for a task or for stopping; otherwise the timeout keeps the socket
            // polled.
            wake_.wait_for(lock, kPollInterval, [&] { return stopping_ || !tasks_.empty(); });
            // Swapped together with reading stopping_, so tasks posted before the stop still run.
            batch.swap(tasks_);
            stopping = stopping_;
        }
        for (Task& task : batch) task();
        if (socket_) socket_->Poll();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = closing_.begin(); it != closing_.end();) {
            it->socket->Poll();
            // The deadline keeps a peer that never answers the close from holding up the
            // destructor for good.
            if (it->socket->State() == Socket::ReadyState::Closed || now >= it->deadline) {
                it = closing_.erase(it);
            } else {
                ++it;
            }
        }
        if (stopping && closing_.empty()) break;
    }
    socket_.reset();
}

}  // namespace QV::NativeCore
