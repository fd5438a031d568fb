#pragma once
// The game lobby's local WebSocket. The socket lives on the channel's own thread, which polls it; the work
// state and the reconnect count are atomics written there and read anywhere; received texts reach the main
// thread through the channel's thread module, and the reply callbacks are registered and called on the main
// thread only. Construct, call and destroy on the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/root/EngineThreadModule.h"
#include "net/websocket/WebSocketClient.h"

namespace QV::NativeCore {

class QQGamesChannel {
  public:
    enum class WorkState : int32_t { None = 0, Connecting = 1, Connected = 2, Disconnect = 3 };
    using Callback = std::function<void(const std::string& reply)>;

    QQGamesChannel();
    // Lets a closing handshake already started (the game's exit) finish, for at most two seconds.
    ~QQGamesChannel();
    QQGamesChannel(const QQGamesChannel&) = delete;
    QQGamesChannel& operator=(const QQGamesChannel&) = delete;

    // Keeps port and open id, drops the socket there was and connects a new one: the state is Connecting.
    void Initialization(int32_t port, const std::string& openid);
    void Connect();
    // Nothing when the count is above 2 or the socket is open; else one more start with the kept values.
    void ReConnect();
    // The closing handshake; the handlers stay, so the close event sets Disconnect.
    void Close();
    // Disconnect: reconnects and calls back ""; Connecting: calls back "" and sends nothing. Otherwise sends
    // and waits for the reply named callbackCmd; a name still waiting throws std::invalid_argument.
    void SendMessage(const std::string& text, const std::string& callbackCmd, Callback callback);
    // Closes the socket without its handlers and forgets it.
    void Release();
    // Runs the received texts' callbacks; main thread, once per frame.
    void Update();

    WorkState State() const { return state_.load(std::memory_order_acquire); }
    int32_t ReconnectCount() const { return reconnectCount_.load(std::memory_order_acquire); }
    std::string Url() const;

  private:
    using Task = std::function<void()>;
    void Post(Task task);
    void Run();
    void OnMessage(const std::string& text);

    std::atomic<WorkState> state_{WorkState::None};
    std::atomic<int32_t> reconnectCount_{0};
    // Events of a socket replaced since carry an older generation and change nothing.
    std::atomic<uint64_t> generation_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;  // guarded by mutex_
    bool stopping_ = false;   // guarded by mutex_
    int32_t port_ = 0;        // guarded by mutex_
    std::string openid_;      // guarded by mutex_
    std::string url_;         // guarded by mutex_

    // The channel's thread only.
    std::unique_ptr<WNet::WebSocketClient> socket_;
    struct Closing {
        std::unique_ptr<WNet::WebSocketClient> socket;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Closing> closing_;

    // The main thread only.
    bool hasSocket_ = false;
    std::map<std::string, Callback> callbacks_;
    QVFramework::EngineThreadModule module_;

    std::thread thread_;  // last: started once the rest exists
};

}  // namespace QV::NativeCore
