#pragma once
// The WebSocket client the channels talk through: connect, binary or text send, close, and the events. It has
// no thread: Poll() runs whatever completed on the calling thread, so the events fire inside Poll() only.
// "ws://" and "wss://" addresses; TLS peers and host names are verified (engine::HttpSettings::CaFile()
// when set, else the system's authorities).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace QV::WNet::detail {

class WebSocketClient {
  public:
    // The standard numbering.
    enum class ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    struct Handlers {
        std::function<void()> onOpen;
        std::function<void(int code, const std::string& reason)> onClose;
        std::function<void(std::vector<std::uint8_t> data)> onMessage;
        std::function<void(const std::string& message)> onError;
        // A text message; without this handler its bytes go to onMessage.
        std::function<void(std::string text)> onText;
    };

    explicit WebSocketClient(std::string address);
    // Drops the connection without a closing handshake; no event fires afterwards.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    void SetHandlers(Handlers handlers);
    void ClearHandlers();

    // Throws std::invalid_argument for an address that is not ws:// or wss:// with a host.
    void ConnectAsync();
    // The closing handshake (code 1000); the close event follows once the peer answers.
    void CloseAsync();
    // Queues `count` bytes of `data` as one binary message; ignored unless Open.
    void SendAsync(std::span<const std::uint8_t> data, std::size_t count);
    // Queues one text message; ignored unless Open.
    void SendTextAsync(std::string text);

    ReadyState State() const;
    // Bytes handed to SendAsync and not yet written to the socket.
    std::size_t BufferedAmount() const;
    const std::string& Address() const { return address_; }

    // Runs the completions that are ready, on the calling thread; the events fire from here.
    void Poll();

  private:
    struct Impl;
    std::string address_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace QV::WNet::detail
