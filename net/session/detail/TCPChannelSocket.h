#pragma once
// One socket of a channel with its receive ring and send buffer. A channel makes a new one for every
// connect attempt and drops it on disconnect, so completions of an old socket can only reach their own
// record, never the next socket's.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/session/detail/ReceiveRing.h"
#include "net/wire/WNetChannelMessageService.h"
#include "net/wire/WNetSafeQueue.h"

namespace QV::WNet::detail {

// What the socket found, for the channel's next pass, in the order it happened.
struct SocketEvent {
    enum class Kind {
        Connected,
        ConnectFailed,  // socketError, socketErrorName
        Body,           // body: one frame body as it arrived (length field removed)
        SocketError,    // socketError, text: which operation failed
        ZeroByte,       // the peer closed its side (onSend: seen by a send)
        ReceiveFailed,  // code (20001, 20004) and text; receiving has stopped
    };
    Kind kind = Kind::Connected;
    std::vector<std::uint8_t> body;
    int socketError = 0;
    std::string socketErrorName;
    std::string text;
    int code = 0;
    bool onSend = false;
};

// Every socket operation runs on the I/O thread (one thread, so they never overlap); the channel's calls
// post there. At most one receive and one send are outstanding. Completions hold a shared reference, so
// the ring and the send buffer outlive every operation that uses them; after Close they do nothing.
class TCPChannelSocket : public std::enable_shared_from_this<TCPChannelSocket> {
  public:
    // receiveBufferCapacity: first size of the ring; maxBodyLength: largest frame body accepted.
    TCPChannelSocket(boost::asio::io_context& context, int receiveBufferCapacity, int maxBodyLength);
    ~TCPChannelSocket();
    TCPChannelSocket(const TCPChannelSocket&) = delete;
    TCPChannelSocket& operator=(const TCPChannelSocket&) = delete;

    // Network thread, before StartConnect: a stream socket of the end point's family, no-delay on. False
    // with the socket error number, its name and the system's text when the socket cannot be made.
    bool Open(const boost::asio::ip::tcp::endpoint& endPoint, int* socketError, std::string* name,
              std::string* text);
    // Connects, then keeps receiving until an error, the peer's close or Close.
    void StartConnect(const boost::asio::ip::tcp::endpoint& endPoint);
    // Sends the whole batch. Only while Sending() is false.
    void StartSend(std::vector<std::uint8_t> batch);
    // A batch is on its way (set by StartSend, cleared once all of it is written).
    bool Sending() const { return sending_.load(std::memory_order_acquire); }
    // Shuts the socket down both ways and closes it (failures ignored); idempotent.
    void Close();
    bool IsClosed() const { return closed_.load(std::memory_order_acquire); }

    // Network thread: the oldest event; false when none waits.
    bool TryTakeEvent(SocketEvent& event) { return events_.TryDequeue(event); }

  private:
    void OnConnect(const boost::system::error_code& error);
    void StartReceive();
    void OnReceive(const boost::system::error_code& error, std::size_t bytes);
    // Cuts every whole frame out of the ring; false on a bad length field.
    bool ProcessReceiveBuffer();
    void SendRest();
    void OnSend(const boost::system::error_code& error, std::size_t bytes);
    void PostSocketError(const boost::system::error_code& error, const char* text);
    // Receiving stops here.
    void PostReceiveFailed(int code, const char* text);
    void Post(SocketEvent event) { events_.Enqueue(std::move(event)); }

    boost::asio::ip::tcp::socket socket_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> sending_{false};
    WNetSafeQueue<SocketEvent> events_{8};

    // I/O thread only.
    ReceiveRing receiveRing_;
    WNet::Base::Impl::WNetChannelMessageService cutter_;
    std::vector<std::uint8_t> sendBuffer_;
    std::size_t sendPosition_ = 0;
};

}  // namespace QV::WNet::detail
